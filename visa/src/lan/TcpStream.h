#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>

#include "Deadline.h"
#include "net/Socket.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// A connected TCP socket with TCP_NODELAY. Every send and receive waits at most until the
// operation's deadline; how that wait is bounded is the system's (net/Socket.h). A call whose
// deadline carries a cancellation (every call of a session) instead tries without blocking
// and waits on the socket and the session's wake-up together, so that viTerminate or viClose
// from another thread ends it at once. Closes itself on destruction.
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
    static TcpStream adopt(net::SocketHandle fd);

    bool isOpen() const { return fd_ != net::kNoSocket; }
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
    // The two places a send or receive waits. Before it: whether it may block (bounded by the
    // deadline), or VI_ERROR_ABORT for a cancelled call. After it would have blocked:
    // VI_SUCCESS to try again, or why not (VI_ERROR_TMO, VI_ERROR_ABORT).
    ViStatus beforeTransfer(net::Direction direction, int& currentMs, const Deadline& deadline,
                            bool& mayWait);
    ViStatus afterWouldBlock(net::Direction direction, const Deadline& deadline);
    // Bounds the next wait by the time left. False when no time is left: the caller then
    // must not block.
    bool limitWait(net::Direction direction, int& currentMs, const Deadline& deadline) {
        return net::boundWait(fd_, direction, currentMs, deadline);
    }
    void forgetTimeouts() { sendTimeoutMs_ = receiveTimeoutMs_ = -1; }
    net::SocketHandle fd_ = net::kNoSocket;
    int sendTimeoutMs_ = -1;  // what the socket holds; -1 unknown, 0 no limit
    int receiveTimeoutMs_ = -1;
};

}  // namespace vantrelvisa
