/*
 * Wraps one TCP socket descriptor. It connects with a non-blocking connect bounded by poll, then
 * sends and receives in blocking mode under kernel send and receive timeouts taken from each
 * call's deadline. sendTimeoutMs_ and receiveTimeoutMs_ cache the timeouts last set on the socket,
 * so setsockopt runs only when they change, and close clears them through forgetTimeouts. A
 * deadline with cancellation never blocks in the kernel: it uses MSG_DONTWAIT and waits in
 * waitForPeer. A move hands the descriptor over and leaves the source at -1.
 */
#include "TcpStream.h"

#include "Cancellation.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace vantrelvisa {
namespace {

// Frees the getaddrinfo result on every return path of connect.
struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head) freeaddrinfo(head);
    }
};

// Errors that mean the peer or the path to it is gone map to VI_ERROR_CONN_LOST. Any other errno
// becomes VI_ERROR_IO.
ViStatus statusForErrno(int error) {
    switch (error) {
        case ECONNRESET:
        case EPIPE:
        case ENOTCONN:
        case ESHUTDOWN:
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ENETDOWN:
            return VI_ERROR_CONN_LOST;
        default:
            return VI_ERROR_IO;
    }
}

// Starts a non-blocking connect and waits for it within `deadline`.
ViStatus connectOne(const addrinfo& address, const Deadline& deadline, int& fdOut) {
    // SOCK_NONBLOCK lets connect return at once with EINPROGRESS, so poll can bound the wait by
    // the deadline.
    int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                      address.ai_protocol);
    if (fd < 0) return VI_ERROR_SYSTEM_ERROR;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return VI_ERROR_RSRC_NFOUND;
    }
    pollfd entry{fd, POLLOUT, 0};
    int ready;
    do {
        // Retried on EINTR, and pollMilliseconds is asked again on each retry.
        ready = ::poll(&entry, 1, deadline.pollMilliseconds());
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        ::close(fd);
        return VI_ERROR_TMO;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // A writable socket means the connect has finished, not that it succeeded. SO_ERROR tells
    // which.
    if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ::close(fd);
        return VI_ERROR_RSRC_NFOUND;
    }
    // From here on the kernel's socket timeouts bound every wait.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK);
    fdOut = fd;
    return VI_SUCCESS;
}

}  // namespace

TcpStream::~TcpStream() {
    close();
}

// The cached timeouts move with the descriptor because they describe that socket's kernel
// settings.
TcpStream::TcpStream(TcpStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      sendTimeoutMs_(other.sendTimeoutMs_),
      receiveTimeoutMs_(other.receiveTimeoutMs_) {}

TcpStream& TcpStream::operator=(TcpStream&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        sendTimeoutMs_ = other.sendTimeoutMs_;
        receiveTimeoutMs_ = other.receiveTimeoutMs_;
    }
    return *this;
}

// Takes ownership of fd and clears O_NONBLOCK, because the transfer paths rely on blocking calls
// under kernel timeouts.
TcpStream TcpStream::adopt(int fd) {
    TcpStream stream;
    int flags = ::fcntl(fd, F_GETFL, 0);
    ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    stream.fd_ = fd;
    return stream;
}

void TcpStream::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    forgetTimeouts();
}

ViStatus TcpStream::connect(const std::string& host, uint16_t port, const Deadline& deadline) {
    close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    AddressList addresses;
    std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses.head) != 0)
        return VI_ERROR_RSRC_NFOUND;
    // Every address tried shares this one limit rather than getting a fresh one each.
    Deadline limit = deadline.cappedBy(Deadline::after(std::chrono::milliseconds(kConnectLimitMs)));
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    // Addresses are tried in getaddrinfo order, and the status of the last failure is returned. A
    // limit that expires stops the search with VI_ERROR_TMO.
    for (addrinfo* address = addresses.head; address; address = address->ai_next) {
        int fd = -1;
        status = connectOne(*address, limit, fd);
        if (status == VI_SUCCESS) {
            fd_ = fd;
            return VI_SUCCESS;
        }
        if (limit.expired()) return VI_ERROR_TMO;
    }
    return status;
}

// Returns false when a finite deadline has no time left, and the caller then uses MSG_DONTWAIT. A
// kernel timeout of 0 means no limit, so an infinite deadline maps to 0.
bool TcpStream::limitWait(int option, int& currentMs, const Deadline& deadline) {
    int wanted = 0;  // no limit
    if (!deadline.infinite()) {
        wanted = deadline.pollMilliseconds();
        if (wanted <= 0) return false;
    }
    // A cached value within 1 ms of the wanted one is kept, which spares a setsockopt on most
    // calls. For example, with current 2000 and wanted 1999 the setting stays at 2000.
    bool close = wanted != 0 && currentMs > 0 && std::abs(currentMs - wanted) <= 1;
    if (currentMs != wanted && !close) {
        // For example, 2500 ms becomes 2 s and 500000 µs.
        timeval limit{wanted / 1000, (wanted % 1000) * 1000};
        ::setsockopt(fd_, SOL_SOCKET, option, &limit, sizeof limit);
        currentMs = wanted;
    }
    return true;
}

ViStatus TcpStream::beforeTransfer(int option, int& currentMs, const Deadline& deadline,
                                   int& flags) {
    if (deadline.cancellation()) {
        // A call that another thread may end never blocks in the kernel; afterWouldBlock
        // waits for the socket and the wake-up together.
        flags |= MSG_DONTWAIT;
        return abortStatus(deadline);
    }
    // With no time left the transfer tries once without blocking, and afterWouldBlock then reports
    // the timeout.
    if (!limitWait(option, currentMs, deadline)) flags |= MSG_DONTWAIT;
    return VI_SUCCESS;
}

ViStatus TcpStream::afterWouldBlock(short events, const Deadline& deadline) {
    if (deadline.cancellation()) return waitForPeer(fd_, events, deadline);
    // The kernel's timeout may wake a little before the deadline: then wait for the rest.
    return deadline.expired() ? VI_ERROR_TMO : VI_SUCCESS;
}

ViStatus TcpStream::sendAll(const void* data, size_t size, const Deadline& deadline, size_t& sent) {
    sent = 0;
    if (fd_ < 0) return VI_ERROR_CONN_LOST;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (sent < size) {
        int flags = MSG_NOSIGNAL;
        ViStatus status = beforeTransfer(SO_SNDTIMEO, sendTimeoutMs_, deadline, flags);
        if (status != VI_SUCCESS) return status;
        // MSG_NOSIGNAL stops a closed peer from raising SIGPIPE. The failure comes back as EPIPE,
        // which maps to VI_ERROR_CONN_LOST.
        ssize_t n = ::send(fd_, bytes + sent, size - sent, flags);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            status = afterWouldBlock(POLLOUT, deadline);
            if (status != VI_SUCCESS) return status;
            continue;
        }
        return statusForErrno(errno);
    }
    return VI_SUCCESS;
}

ViStatus TcpStream::sendParts(std::initializer_list<std::span<const uint8_t>> parts,
                              const Deadline& deadline) {
    if (fd_ < 0) return VI_ERROR_CONN_LOST;
    constexpr size_t kMaxParts = 8;
    // The vectors array is fixed at eight entries, so more parts than that are refused before
    // anything is sent.
    if (parts.size() > kMaxParts) return VI_ERROR_SYSTEM_ERROR;
    iovec vectors[kMaxParts];
    size_t count = 0;
    for (auto part : parts)
        if (!part.empty()) vectors[count++] = {const_cast<uint8_t*>(part.data()), part.size()};
    size_t first = 0;
    while (first < count) {
        msghdr message{};
        message.msg_iov = vectors + first;
        message.msg_iovlen = count - first;
        int flags = MSG_NOSIGNAL;
        ViStatus status = beforeTransfer(SO_SNDTIMEO, sendTimeoutMs_, deadline, flags);
        if (status != VI_SUCCESS) return status;
        ssize_t n = ::sendmsg(fd_, &message, flags);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) return statusForErrno(errno);
            status = afterWouldBlock(POLLOUT, deadline);
            if (status != VI_SUCCESS) return status;
            continue;
        }
        size_t done = static_cast<size_t>(n);
        while (first < count && done >= vectors[first].iov_len) done -= vectors[first++].iov_len;
        if (first < count) {
            vectors[first].iov_base = static_cast<uint8_t*>(vectors[first].iov_base) + done;
            vectors[first].iov_len -= done;
        }
    }
    return VI_SUCCESS;
}

ViStatus TcpStream::receiveSome(void* buffer, size_t capacity, const Deadline& deadline,
                                size_t& got) {
    got = 0;
    if (fd_ < 0) return VI_ERROR_CONN_LOST;
    for (;;) {
        int flags = 0;
        ViStatus status = beforeTransfer(SO_RCVTIMEO, receiveTimeoutMs_, deadline, flags);
        if (status != VI_SUCCESS) return status;
        ssize_t n = ::recv(fd_, buffer, capacity, flags);
        if (n > 0) {
            got = static_cast<size_t>(n);
            return VI_SUCCESS;
        }
        // recv returns 0 once the peer has closed its side.
        if (n == 0) return VI_ERROR_CONN_LOST;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            status = afterWouldBlock(POLLIN, deadline);
            if (status != VI_SUCCESS) return status;
            continue;
        }
        return statusForErrno(errno);
    }
}

ViStatus TcpStream::receiveExact(void* buffer, size_t size, const Deadline& deadline) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    // Repeats receiveSome until the buffer is full, with every chunk under the same deadline. A
    // size of 0 returns at once.
    while (done < size) {
        size_t got = 0;
        ViStatus status = receiveSome(bytes + done, size - done, deadline, got);
        if (status != VI_SUCCESS) return status;
        done += got;
    }
    return VI_SUCCESS;
}

std::string TcpStream::peerAddress() const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    char text[NI_MAXHOST];
    // NI_NUMERICHOST gives the address as text without a name lookup.
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, text, sizeof text, nullptr, 0,
                      NI_NUMERICHOST) != 0)
        return {};
    return text;
}

bool TcpStream::readable() const {
    if (fd_ < 0) return false;
    pollfd entry{fd_, POLLIN, 0};
    // A zero timeout only tests what is pending, without waiting. Poll also reports errors and
    // hang-ups, so those count as readable too.
    return ::poll(&entry, 1, 0) > 0;
}

}  // namespace vantrelvisa
