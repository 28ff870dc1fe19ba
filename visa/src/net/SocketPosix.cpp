#include <fcntl.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "Cancellation.h"
#include "net/SystemSockets.h"

// POSIX sockets. A connected stream socket blocks, and its waits are bounded by the send
// and receive timeouts set from each operation's deadline, which costs no more system calls
// than a bare blocking socket.
namespace vantrelvisa::net {
namespace {

constexpr size_t kMaxPieces = 8;
// Waits that cannot be woken look at a cancellation between slices this long.
constexpr int kSliceMs = 10;

Failure failureFor(int error) {
    switch (error) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return Failure::wouldBlock;
        case EINTR:
            return Failure::interrupted;
        case ECONNRESET:
        case EPIPE:
        case ENOTCONN:
        case ESHUTDOWN:
        case ETIMEDOUT:
        case EHOSTUNREACH:
        case ENETUNREACH:
        case ENETDOWN:
            return Failure::connectionLost;
        default:
            return Failure::other;
    }
}

IoResult outcome(ssize_t n) {
    if (n > 0) return {static_cast<size_t>(n), Failure::none};
    return {0, failureFor(errno)};
}

}  // namespace

bool startup() {
    return true;
}

std::string startupFailure() {
    return {};
}

ViStatus connectOne(const addrinfo& address, const Deadline& deadline, SocketHandle& connected) {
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
        ready = ::poll(&entry, 1, deadline.pollMilliseconds());
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) {
        ::close(fd);
        return VI_ERROR_TMO;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (ready < 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        ::close(fd);
        return VI_ERROR_RSRC_NFOUND;
    }
    // From here on the kernel's socket timeouts bound every wait.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL, 0) & ~O_NONBLOCK);
    connected = fd;
    return VI_SUCCESS;
}

void adoptStream(SocketHandle socket) {
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL, 0) & ~O_NONBLOCK);
}

void closeSocket(SocketHandle socket) {
    if (socket != kNoSocket) ::close(socket);
}

bool boundWait(SocketHandle socket, Direction direction, int& stateMs, const Deadline& deadline) {
    int wanted = 0;  // no limit
    if (!deadline.infinite()) {
        wanted = deadline.pollMilliseconds();
        if (wanted <= 0) return false;
    }
    // Within a millisecond of what the socket holds already: not worth a system call.
    bool close = wanted != 0 && stateMs > 0 && std::abs(stateMs - wanted) <= 1;
    if (stateMs != wanted && !close) {
        timeval limit{wanted / 1000, (wanted % 1000) * 1000};
        const int option = direction == Direction::send ? SO_SNDTIMEO : SO_RCVTIMEO;
        ::setsockopt(socket, SOL_SOCKET, option, &limit, sizeof limit);
        stateMs = wanted;
    }
    return true;
}

ViStatus waitCancellable(SocketHandle socket, Direction direction, const Deadline& deadline) {
    return waitForPeer(socket, direction == Direction::send ? POLLOUT : POLLIN, deadline);
}

IoResult sendSome(SocketHandle socket, const void* data, size_t size, bool mayWait) {
    return outcome(::send(socket, data, size, MSG_NOSIGNAL | (mayWait ? 0 : MSG_DONTWAIT)));
}

IoResult sendPieces(SocketHandle socket, const Piece* pieces, size_t count, bool mayWait) {
    if (count > kMaxPieces) return {0, Failure::other};
    iovec vectors[kMaxPieces];
    for (size_t i = 0; i < count; ++i)
        vectors[i] = {const_cast<uint8_t*>(pieces[i].data), pieces[i].size};
    msghdr message{};
    message.msg_iov = vectors;
    message.msg_iovlen = count;
    return outcome(::sendmsg(socket, &message, MSG_NOSIGNAL | (mayWait ? 0 : MSG_DONTWAIT)));
}

IoResult receiveSome(SocketHandle socket, void* buffer, size_t capacity, bool mayWait) {
    ssize_t n = ::recv(socket, buffer, capacity, mayWait ? 0 : MSG_DONTWAIT);
    if (n == 0) return {0, Failure::closed};
    return outcome(n);
}

SocketHandle openSocket(int family, int type, int protocol) {
    const int fd = ::socket(family, type | SOCK_CLOEXEC, protocol);
    return fd < 0 ? kNoSocket : fd;
}

ViStatus listenTcp4(uint32_t address, SocketHandle& listener, uint16_t& port) {
    listener = kNoSocket;
    // Non-blocking: a connection that gives up between the wait and accept must not leave
    // accept waiting for the next one.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return VI_ERROR_SYSTEM_ERROR;
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(address);
    socklen_t length = sizeof bound;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 ||
        ::listen(fd, 4) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        ::close(fd);
        return VI_ERROR_SYSTEM_ERROR;
    }
    listener = fd;
    port = ntohs(bound.sin_port);
    return VI_SUCCESS;
}

Failure acceptOne(SocketHandle listener, SocketHandle& accepted) {
    // The accepted socket blocks, as a connected one does (boundWait bounds its waits).
    accepted = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (accepted >= 0) return Failure::none;
    accepted = kNoSocket;
    // A connection reset while it waited is gone: nothing is waiting any more.
    return errno == ECONNABORTED ? Failure::wouldBlock : failureFor(errno);
}

ViStatus waitAnyReadable(std::span<const SocketHandle> sockets, std::vector<bool>& ready,
                         const Deadline& deadline) {
    const Cancellation* cancellation = deadline.cancellation();
    // poll skips negative descriptors: absent sockets and a missing wake-up stay unwatched.
    std::vector<pollfd> watch;
    watch.reserve(sockets.size() + 1);
    for (SocketHandle socket : sockets) watch.push_back({socket, POLLIN, 0});
    const int wake = cancellation ? cancellation->descriptor() : -1;
    watch.push_back({wake, POLLIN, 0});
    for (;;) {
        if (abortStatus(deadline) != VI_SUCCESS) return VI_ERROR_ABORT;
        int milliseconds = deadline.pollMilliseconds();
        // A cancellation without a wake-up descriptor is seen between short slices.
        if (cancellation && wake < 0 && (milliseconds < 0 || milliseconds > kSliceMs))
            milliseconds = kSliceMs;
        const int count = ::poll(watch.data(), watch.size(), milliseconds);
        if (count < 0) {
            if (errno == EINTR) continue;
            return VI_ERROR_SYSTEM_ERROR;
        }
        if (count == 0) {
            // poll may wake a little early; only a passed deadline is a timeout.
            if (deadline.expired()) return VI_ERROR_TMO;
            continue;
        }
        bool any = false;
        ready.assign(sockets.size(), false);
        for (size_t i = 0; i < sockets.size(); ++i) {
            ready[i] = watch[i].revents != 0;
            any = any || ready[i];
        }
        if (any) return abortStatus(deadline);
        // Only the wake-up descriptor: a request, or a stale wake-up from an earlier call
        // (the flag then is clear and the wait goes on).
        if (abortStatus(deadline) != VI_SUCCESS) return VI_ERROR_ABORT;
        uint64_t drained = 0;
        [[maybe_unused]] ssize_t n = ::read(wake, &drained, sizeof drained);
    }
}

bool readableNow(SocketHandle socket) {
    if (socket == kNoSocket) return false;
    pollfd entry{socket, POLLIN, 0};
    return ::poll(&entry, 1, 0) > 0;
}

DatagramSocket::DatagramSocket() : socket_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    if (socket_ < 0) {
        socket_ = kNoSocket;
        return;
    }
    const int one = 1;
    ::setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    // Every host on the network answers a broadcast at once: room for their answers while
    // they wait to be read (the system may grant less).
    const int room = kDatagramReceiveRoom;
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
}

DatagramSocket::~DatagramSocket() {
    closeSocket(socket_);
}

void DatagramSocket::sendTo(uint32_t address, uint16_t port, const std::vector<uint8_t>& datagram) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    ::sendto(socket_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
             sizeof to);
}

bool DatagramSocket::waitReadable(const Deadline& deadline, bool& ready) {
    pollfd entry{socket_, POLLIN, 0};
    const int n = ::poll(&entry, 1, deadline.pollMilliseconds());
    ready = n > 0;
    return n >= 0 || errno == EINTR;
}

size_t DatagramSocket::receiveFrom(uint8_t* buffer, size_t capacity, uint32_t& sender) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const ssize_t got = ::recvfrom(socket_, buffer, capacity, MSG_DONTWAIT,
                                   reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got <= 0 || from.sin_family != AF_INET) return 0;
    sender = ntohl(from.sin_addr.s_addr);
    return static_cast<size_t>(got);
}

}  // namespace vantrelvisa::net
