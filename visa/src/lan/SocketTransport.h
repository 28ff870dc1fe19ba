#pragma once

#include <memory>
#include <vector>

#include "Transport.h"
#include "lan/TcpStream.h"

namespace vantrelvisa {

// TCPIP SOCKET resources: a plain byte stream. A message ends with the termination
// character when it is enabled, otherwise with a line feed; writes send exactly the
// caller's bytes, after dropping the unread rest of a reply the caller read only in part.
class SocketTransport final : public Transport {
  public:
    static ViStatus open(const ResourceName& name, const OpenSettings& settings,
                         const Deadline& deadline, std::unique_ptr<Transport>& transport);

    explicit SocketTransport(TcpStream stream);

    ViStatus write(const uint8_t* data, size_t size, bool end, const Deadline& deadline,
                   size_t& written) override;
    ViStatus read(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                  const Deadline& deadline, size_t& count, ReadEnd& why) override;
    ViStatus clear(const Deadline& deadline) override;
    ViStatus close(const Deadline& deadline) override;
    std::string peerAddress() const override { return stream_.peerAddress(); }

  private:
    ViStatus readUntilEnd(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                          const Deadline& deadline, size_t& count, ReadEnd& why);
    // Before a new message goes out: drops the unread rest of a reply that the caller read
    // only in part, waiting for its terminator no longer than `deadline`.
    ViStatus dropRestOfMessage(const Deadline& deadline);

    TcpStream stream_;
    std::vector<uint8_t> pending_;  // received, not yet handed out: [begin_, end_)
    size_t begin_ = 0;
    size_t end_ = 0;
    bool midMessage_ = false;    // the last read filled the buffer before the message ended
    uint8_t messageEnd_ = '\n';  // the terminator the last read looked for
};

}  // namespace vantrelvisa
