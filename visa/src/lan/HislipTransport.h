#pragma once

#include <memory>
#include <vector>

#include "Transport.h"
#include "lan/TcpStream.h"
#include "proto/Hislip.h"

namespace vantrelvisa {

// Buffered reader of HiSLIP messages from one channel. It keeps its place in the stream
// across calls, so a read that times out in the middle of a message resumes where it
// stopped. Payloads are handed out piece by piece; nothing is allocated from a length the
// peer sent.
class HislipChannel {
  public:
    explicit HislipChannel(TcpStream stream);

    TcpStream& stream() { return stream_; }
    const TcpStream& stream() const { return stream_; }

    // Sends one message: header and payload without copying the payload.
    ViStatus send(kestrova::proto::hislip::MessageType type, uint8_t controlCode,
                  uint32_t parameter, std::span<const uint8_t> payload, const Deadline& deadline);

    // The next message's header; its payload must then be taken or skipped.
    ViStatus nextHeader(const Deadline& deadline, kestrova::proto::hislip::Header& header);
    // Up to `capacity` payload bytes of the current message; `stopAt` >= 0 ends the piece
    // after that byte value.
    ViStatus takePayload(uint8_t* out, size_t capacity, int stopAt, const Deadline& deadline,
                         size_t& got);
    ViStatus skipPayload(const Deadline& deadline);
    uint64_t payloadLeft() const { return payloadLeft_; }
    void forget();  // drops buffered bytes and message state (after a device clear)

  private:
    ViStatus fill(const Deadline& deadline);
    TcpStream stream_;
    std::vector<uint8_t> input_;
    size_t begin_ = 0;
    size_t end_ = 0;
    uint64_t payloadLeft_ = 0;
};

// TCPIP INSTR resources whose device name is hislipN: the synchronous channel carries
// data, the asynchronous one the clear, status and size negotiation. Synchronized mode.
class HislipAsyncReader;

class HislipTransport final : public Transport {
  public:
    static ViStatus open(const ResourceName& name, const OpenSettings& settings,
                         const Deadline& deadline, std::unique_ptr<Transport>& transport);

    HislipTransport(HislipChannel sync, HislipChannel async, uint64_t maxPayload);
    ~HislipTransport() override;

    ViStatus write(const uint8_t* data, size_t size, bool end, const Deadline& deadline,
                   size_t& written) override;
    ViStatus read(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                  const Deadline& deadline, size_t& count, ReadEnd& why) override;
    ViStatus clear(const Deadline& deadline) override;
    ViStatus readStatusByte(uint16_t& status, const Deadline& deadline) override;
    ViStatus trigger(const Deadline& deadline) override;
    // AsyncServiceRequest messages, seen by a reader of the asynchronous channel.
    ViStatus startServiceRequests(std::function<void()> notify, const Deadline& deadline) override;
    // AsyncRemoteLocalControl: its request codes 0 to 6 are the VI_GPIB_REN_* modes.
    ViStatus gpibControlRen(uint16_t mode, const Deadline& deadline) override;
    // AsyncLock: an exclusive lock, or a shared one whose lock string is `key`.
    ViStatus lock(ViAccessMode type, const std::string& key, const Deadline& deadline) override;
    ViStatus unlock(ViAccessMode type, const Deadline& deadline) override;
    ViStatus close(const Deadline& deadline) override;
    size_t maxPieceSize() const override { return maxPayload_; }
    std::string peerAddress() const override { return sync_.stream().peerAddress(); }

  private:
    uint8_t takeRmtDelivered();
    // Whether a Data (or, `ends`, DataEnd) message with `id` belongs to the answer to what
    // was sent last.
    bool acceptsDataMessage(uint32_t id, bool ends);
    // The next asynchronous-channel message of `type`, read here or, once service requests
    // are listened for, handed over by the reader.
    ViStatus awaitAsync(kestrova::proto::hislip::MessageType type, const Deadline& deadline,
                        kestrova::proto::hislip::Header& header);
    // Before a request: answers to earlier exchanges that timed out are not the answer.
    void forgetStaleAsyncReplies();

    HislipChannel sync_;
    HislipChannel async_;
    // Reads the asynchronous channel once service requests are listened for.
    std::unique_ptr<HislipAsyncReader> asyncReader_;
    uint64_t maxPayload_;  // largest Data payload the server accepts
    uint32_t messageId_ = kestrova::proto::hislip::firstMessageId;
    uint32_t lastSentId_ = kestrova::proto::hislip::statusQueryIdAfterInit;
    bool rmtDelivered_ = false;
    // The data message being read: whether it ends the response and is one to keep.
    bool inMessage_ = false;
    bool messageEnds_ = false;
    bool messageAccepted_ = false;
    // An accepted answer has started and not yet ended.
    bool replyOpen_ = false;
    // A write cut an answer short; its rest may still arrive.
    bool olderReplyOpen_ = false;
};

}  // namespace vantrelvisa
