#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "Deadline.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// A connected TCP socket with TCP_NODELAY. Sends and receives block in the kernel with the
// socket's send and receive timeouts set from the operation's deadline, which costs no more
// system calls than a bare blocking socket. A call whose deadline carries a cancellation
// (every call of a session) instead tries without blocking and waits in poll(2) on the socket
// and the session's wake-up together, so that viTerminate or viClose from another thread
// ends it at once. Closes itself on destruction.
class TcpStream {
  public:
    TcpStream() = default;
    ~TcpStream();
    TcpStream(TcpStream&& other) noexcept;
    TcpStream& operator=(TcpStream&& other) noexcept;
    TcpStream(const TcpStream&) = delete;
    TcpStream& operator=(const TcpStream&) = delete;

    // Longest a connection attempt may take, whatever the deadline: an unreachable host
    // must fail quickly.
    static constexpr int kConnectLimitMs = 3000;

    // Resolves `host` and connects. Refused, unreachable or unknown hosts give
    // VI_ERROR_RSRC_NFOUND; no answer in time gives VI_ERROR_TMO.
    ViStatus connect(const std::string& host, uint16_t port, const Deadline& deadline);

    // Takes over a connected stream socket (for example one end of a socketpair).
    static TcpStream adopt(int fd);

    bool isOpen() const { return fd_ >= 0; }
    void close();

    // Sends everything or fails; `sent` counts what went out.
    ViStatus sendAll(const void* data, size_t size, const Deadline& deadline, size_t& sent);
    ViStatus sendAll(const void* data, size_t size, const Deadline& deadline) {
        size_t sent = 0;
        return sendAll(data, size, deadline, sent);
    }
    // Several buffers in as few system calls as possible (header, payload, padding).
    ViStatus sendParts(std::initializer_list<std::span<const uint8_t>> parts,
                       const Deadline& deadline);

    // Waits for at least one byte and returns what is there, up to `capacity`.
    ViStatus receiveSome(void* buffer, size_t capacity, const Deadline& deadline, size_t& got);
    // Exactly `size` bytes.
    ViStatus receiveExact(void* buffer, size_t size, const Deadline& deadline);

    // The connected peer's numeric address, or empty.
    std::string peerAddress() const;

    // True when bytes are waiting to be read or the peer has closed.
    bool readable() const;

  private:
    // The two places a send or receive waits. Before it: the flags that say whether it may
    // block (under the socket's timeout), or VI_ERROR_ABORT for a cancelled call. After it
    // would have blocked: VI_SUCCESS to try again, or why not (VI_ERROR_TMO, VI_ERROR_ABORT).
    ViStatus beforeTransfer(int option, int& currentMs, const Deadline& deadline, int& flags);
    ViStatus afterWouldBlock(short events, const Deadline& deadline);
    // Sets SO_SNDTIMEO or SO_RCVTIMEO to the time left unless it is already within a
    // millisecond of it. False when no time is left: the caller then must not block.
    bool limitWait(int option, int& currentMs, const Deadline& deadline);
    void forgetTimeouts() { sendTimeoutMs_ = receiveTimeoutMs_ = -1; }
    int fd_ = -1;
    int sendTimeoutMs_ = -1;  // what the socket holds; -1 unknown, 0 no limit
    int receiveTimeoutMs_ = -1;
};

}  // namespace vantrelvisa
