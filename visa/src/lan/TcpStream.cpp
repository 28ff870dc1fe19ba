/*
 * Wraps one connected stream socket so that every connect, send and receive ends by a Deadline.
 * connect() caps its wait at kConnectLimitMs and records a readable failure detail naming the host
 * and port. sendAll, sendParts and receiveSome share one loop shape: beforeTransfer decides
 * whether the system call may block, an interrupted call is retried, and a would-block result goes
 * to afterWouldBlock, which either waits on the socket and the cancellation together or just
 * checks the deadline. The per-direction timeout fields cache what the socket holds and are reset
 * to unknown whenever the socket changes.
 */
#include "lan/TcpStream.h"

#include <chrono>
#include <cstdio>
#include <utility>

#include "Cancellation.h"
#include "FailureDetail.h"

namespace vantrelvisa {
namespace {

// Only a lost connection or a closed socket maps to VI_ERROR_CONN_LOST; every other failure
// becomes VI_ERROR_IO.
ViStatus statusFor(net::Failure failure) {
    return failure == net::Failure::connectionLost || failure == net::Failure::closed
               ? VI_ERROR_CONN_LOST
               : VI_ERROR_IO;
}

// Says what was tried and how it ended, so that a failed open names the host and port it
// could not reach rather than a bare "Timeout expired".
void recordConnectFailure(const std::string& host, uint16_t port, ViStatus status,
                          std::chrono::steady_clock::time_point started) {
    // Elapsed time since the attempt began, printed to one decimal; for example 3.04 s of waiting
    // reads "3.0 s".
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    char waited[32];
    std::snprintf(waited, sizeof waited, "%.1f s", seconds);
    const std::string tried = "TCP connect to " + host + " port " + std::to_string(port);
    if (status == VI_ERROR_TMO) {
        recordFailureDetail(status, tried + ": no answer in " + waited);
    } else if (status == VI_ERROR_RSRC_NFOUND) {
        const char* known = failureDetail(status);  // a name that did not resolve
        // A detail already recorded for this status, such as a name that did not resolve, is kept
        // after the host and port; only without one does the generic text stand.
        recordFailureDetail(status, tried + ": " + (known ? known : "refused or unreachable"));
    } else if (!failureDetail(status)) {
        recordFailureDetail(status, tried + ": failed");
    }
}

}  // namespace

TcpStream::~TcpStream() {
    close();
}

// The source is left holding kNoSocket, so its destructor cannot close the socket now owned here;
// the cached timeouts travel with the socket they describe.
TcpStream::TcpStream(TcpStream&& other) noexcept
    : fd_(std::exchange(other.fd_, net::kNoSocket)),
      sendTimeoutMs_(other.sendTimeoutMs_),
      receiveTimeoutMs_(other.receiveTimeoutMs_) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    // A self-move would otherwise close the very socket it is meant to keep.
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, net::kNoSocket);
        sendTimeoutMs_ = other.sendTimeoutMs_;
        receiveTimeoutMs_ = other.receiveTimeoutMs_;
    }
    return *this;
}

// The cached timeouts keep their default of -1 (unknown), since nothing is known about what the
// adopted socket holds.
TcpStream TcpStream::adopt(net::SocketHandle fd) {
    TcpStream stream;
    net::adoptStream(fd);
    stream.fd_ = fd;
    return stream;
}

void TcpStream::close() {
    net::closeSocket(fd_);
    fd_ = net::kNoSocket;
    // A later socket starts without the old limits, so the cache must not claim them.
    forgetTimeouts();
}

ViStatus TcpStream::connect(const std::string& host, uint16_t port, const Deadline& deadline) {
    // Any earlier connection is dropped first, so a reconnect never leaks a socket or reuses stale
    // timeouts.
    close();
    if (!net::startup()) {
        recordFailureDetail(VI_ERROR_SYSTEM_ERROR, net::startupFailure());
        return VI_ERROR_SYSTEM_ERROR;
    }
    // The shorter of the caller's deadline and kConnectLimitMs wins: a deadline 10 s away gives 3
    // s, one 1 s away stays 1 s.
    Deadline limit = deadline.cappedBy(Deadline::after(std::chrono::milliseconds(kConnectLimitMs)));
    const auto started = std::chrono::steady_clock::now();
    // Cleared so that recordConnectFailure sees only details that this attempt produced.
    clearFailureDetail();
    const ViStatus status = net::connectTcp(host, port, limit, fd_);
    if (status != VI_SUCCESS) recordConnectFailure(host, port, status, started);
    return status;
}

ViStatus TcpStream::beforeTransfer(net::Direction direction, int& currentMs,
                                   const Deadline& deadline, bool& mayWait) {
    if (deadline.cancellation()) {
        // A call that another thread may end never blocks in the system; afterWouldBlock
        // waits for the socket and the wake-up together.
        mayWait = false;
        return abortStatus(deadline);
    }
    // Without a cancellation the socket's own timeout is set to the time left, and a false result
    // means no time is left, so the call must not block.
    mayWait = limitWait(direction, currentMs, deadline);
    return VI_SUCCESS;
}

ViStatus TcpStream::afterWouldBlock(net::Direction direction, const Deadline& deadline) {
    // Without a cancellation a would-block means the socket's timeout elapsed; if the deadline
    // still has time, the caller loops and sets a new, shorter timeout.
    if (deadline.cancellation()) return net::waitCancellable(fd_, direction, deadline);
    // The system's wait may end a little before the deadline: then wait for the rest.
    return deadline.expired() ? VI_ERROR_TMO : VI_SUCCESS;
}

ViStatus TcpStream::sendAll(const void* data, size_t size, const Deadline& deadline, size_t& sent) {
    // `sent` grows with each partial send and is left as is on failure, so the caller knows how
    // much went out.
    sent = 0;
    if (!isOpen()) return VI_ERROR_CONN_LOST;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (sent < size) {
        bool mayWait = false;
        // Called on every pass so that each retry's wait is bounded by the time now left.
        ViStatus status = beforeTransfer(net::Direction::send, sendTimeoutMs_, deadline, mayWait);
        if (status != VI_SUCCESS) return status;
        net::IoResult n = net::sendSome(fd_, bytes + sent, size - sent, mayWait);
        if (n.count > 0) {
            sent += n.count;
            continue;
        }
        if (n.failure == net::Failure::interrupted) continue;
        if (n.failure == net::Failure::wouldBlock) {
            status = afterWouldBlock(net::Direction::send, deadline);
            if (status != VI_SUCCESS) return status;
            continue;
        }
        return statusFor(n.failure);
    }
    return VI_SUCCESS;
}

ViStatus TcpStream::sendParts(std::initializer_list<std::span<const uint8_t>> parts,
                              const Deadline& deadline) {
    if (!isOpen()) return VI_ERROR_CONN_LOST;
    constexpr size_t kMaxParts = 8;
    if (parts.size() > kMaxParts) return VI_ERROR_SYSTEM_ERROR;
    net::Piece vectors[kMaxParts];
    size_t count = 0;
    for (auto part : parts)
        if (!part.empty()) vectors[count++] = {part.data(), part.size()};
    size_t first = 0;
    while (first < count) {
        bool mayWait = false;
        ViStatus status = beforeTransfer(net::Direction::send, sendTimeoutMs_, deadline, mayWait);
        if (status != VI_SUCCESS) return status;
        net::IoResult n = net::sendPieces(fd_, vectors + first, count - first, mayWait);
        if (n.count == 0) {
            if (n.failure == net::Failure::interrupted) continue;
            if (n.failure != net::Failure::wouldBlock) return statusFor(n.failure);
            status = afterWouldBlock(net::Direction::send, deadline);
            if (status != VI_SUCCESS) return status;
            continue;
        }
        // Whole pieces that went out are dropped and the first partly sent one is advanced: pieces
        // of 10, 20 and 5 bytes with 25 sent drop the first and leave the second at offset 15 with
        // 5 bytes. With exactly 30 sent, the first two are dropped and the third is untouched.
        size_t done = n.count;
        while (first < count && done >= vectors[first].size) done -= vectors[first++].size;
        // If every piece went out, first equals count and nothing is indexed.
        if (first < count) {
            vectors[first].data += done;
            vectors[first].size -= done;
        }
    }
    return VI_SUCCESS;
}

ViStatus TcpStream::receiveSome(void* buffer, size_t capacity, const Deadline& deadline,
                                size_t& got) {
    got = 0;
    if (!isOpen()) return VI_ERROR_CONN_LOST;
    for (;;) {
        bool mayWait = false;
        ViStatus status =
            beforeTransfer(net::Direction::receive, receiveTimeoutMs_, deadline, mayWait);
        if (status != VI_SUCCESS) return status;
        net::IoResult n = net::receiveSome(fd_, buffer, capacity, mayWait);
        // Returns after the first non-empty receive; it does not try to fill the buffer.
        if (n.count > 0) {
            got = n.count;
            return VI_SUCCESS;
        }
        if (n.failure == net::Failure::interrupted) continue;
        if (n.failure == net::Failure::wouldBlock) {
            status = afterWouldBlock(net::Direction::receive, deadline);
            if (status != VI_SUCCESS) return status;
            continue;
        }
        return statusFor(n.failure);
    }
}

// A size of 0 returns success without reading, even on a closed stream. On failure, the bytes
// already received stay in the buffer, but their count is not returned.
ViStatus TcpStream::receiveExact(void* buffer, size_t size, const Deadline& deadline) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        size_t got = 0;
        ViStatus status = receiveSome(bytes + done, size - done, deadline, got);
        if (status != VI_SUCCESS) return status;
        done += got;
    }
    return VI_SUCCESS;
}

std::string TcpStream::peerAddress() const {
    return net::peerAddress(fd_);
}

bool TcpStream::readable() const {
    return net::readableNow(fd_);
}

}  // namespace vantrelvisa
