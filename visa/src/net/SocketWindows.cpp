#include <chrono>
#include <climits>
#include <thread>
#include <vector>

#include "Cancellation.h"
#include "net/SystemSockets.h"

// Winsock. Every socket is non-blocking from the start and every wait is a WSAPoll (or, for
// a connection in progress, a select) bounded by the operation's deadline. Socket time-outs
// are never used: after SO_RCVTIMEO expires Winsock leaves the socket in an undefined state.
namespace vantrelvisa::net {
namespace {

constexpr size_t kMaxPieces = 8;
// Cancellable waits look at the request between WSAPoll slices this long.
constexpr int kSliceMs = 10;

Failure failureFor(int error) {
    switch (error) {
        case WSAEWOULDBLOCK:
            return Failure::wouldBlock;
        case WSAEINTR:
            return Failure::interrupted;
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAENETRESET:
        case WSAENOTCONN:
        case WSAESHUTDOWN:
        case WSAETIMEDOUT:
        case WSAEHOSTUNREACH:
        case WSAENETUNREACH:
        case WSAENETDOWN:
            return Failure::connectionLost;
        default:
            return Failure::other;
    }
}

IoResult outcome(int n) {
    if (n > 0) return {static_cast<size_t>(n), Failure::none};
    return {0, failureFor(::WSAGetLastError())};
}

int clampedLength(size_t size) {
    return size > static_cast<size_t>(INT_MAX) ? INT_MAX : static_cast<int>(size);
}

bool makeNonBlocking(SOCKET socket) {
    u_long on = 1;
    return ::ioctlsocket(socket, FIONBIO, &on) == 0;
}

// Waits for `events` on `socket` until `deadline`; -1 on a failure, 0 when the time ran
// out, 1 when the socket is ready.
int pollOne(SOCKET socket, SHORT events, int milliseconds) {
    WSAPOLLFD entry{};
    entry.fd = socket;
    entry.events = events;
    const int ready = ::WSAPoll(&entry, 1, milliseconds);
    if (ready < 0) return -1;
    return ready > 0 ? 1 : 0;
}

// Winsock is started on first use and stays started for the life of the process: cleaning
// up while another thread or library still holds sockets would break them, and the system
// releases everything when the process ends.
int startupResult() {
    static const int result = [] {
        WSADATA data{};
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    return result;
}

}  // namespace

bool startup() {
    return startupResult() == 0;
}

std::string startupFailure() {
    const int result = startupResult();
    if (result == 0) return {};
    return "Winsock 2.2 could not be started (WSAStartup error " + std::to_string(result) + ").";
}

ViStatus connectOne(const addrinfo& address, const Deadline& deadline, SocketHandle& connected) {
    SOCKET socket = ::WSASocketW(address.ai_family, address.ai_socktype, address.ai_protocol,
                                 nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) return VI_ERROR_SYSTEM_ERROR;
    if (!makeNonBlocking(socket)) {
        ::closesocket(socket);
        return VI_ERROR_SYSTEM_ERROR;
    }
    BOOL one = TRUE;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    if (::connect(socket, address.ai_addr, static_cast<int>(address.ai_addrlen)) != 0 &&
        ::WSAGetLastError() != WSAEWOULDBLOCK) {
        ::closesocket(socket);
        return VI_ERROR_RSRC_NFOUND;
    }
    // select, not WSAPoll: older Windows versions never report a refused connection to
    // WSAPoll, which would turn "refused" into a time-out. A failed attempt shows in the
    // exception set.
    fd_set writable, failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socket, &writable);
    FD_SET(socket, &failed);
    const int milliseconds = deadline.pollMilliseconds();
    timeval limit{milliseconds / 1000, (milliseconds % 1000) * 1000};
    const int ready = ::select(0, nullptr, &writable, &failed, milliseconds < 0 ? nullptr : &limit);
    if (ready == 0) {
        ::closesocket(socket);
        return VI_ERROR_TMO;
    }
    int error = 0;
    int length = sizeof error;
    if (ready < 0 || FD_ISSET(socket, &failed) ||
        ::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 ||
        error != 0) {
        ::closesocket(socket);
        return VI_ERROR_RSRC_NFOUND;
    }
    connected = socket;
    return VI_SUCCESS;
}

void adoptStream(SocketHandle socket) {
    makeNonBlocking(socket);
}

void closeSocket(SocketHandle socket) {
    if (socket != kNoSocket) ::closesocket(socket);
}

bool boundWait(SocketHandle socket, Direction direction, int&, const Deadline& deadline) {
    const int milliseconds = deadline.pollMilliseconds();
    if (milliseconds == 0) return false;
    // The socket does not block: the send or receive that follows reports WSAEWOULDBLOCK
    // when this wait ended without the socket being ready, and the caller looks at the
    // deadline. A failed wait leaves the error to that call as well.
    pollOne(socket, direction == Direction::send ? POLLWRNORM : POLLRDNORM, milliseconds);
    return true;
}

ViStatus waitCancellable(SocketHandle socket, Direction direction, const Deadline& deadline) {
    // Winsock cannot wait on a socket and an event at once: the wait goes in short slices,
    // and a request from another thread is seen within one of them.
    const SHORT events = direction == Direction::send ? POLLWRNORM : POLLRDNORM;
    for (;;) {
        if (abortStatus(deadline) != VI_SUCCESS) return VI_ERROR_ABORT;
        const int left = deadline.pollMilliseconds();
        const int slice = left < 0 || left > kSliceMs ? kSliceMs : left;
        const int ready = pollOne(socket, events, slice);
        if (ready < 0) return VI_ERROR_SYSTEM_ERROR;
        if (ready > 0) return abortStatus(deadline);
        if (deadline.expired()) return VI_ERROR_TMO;
    }
}

IoResult sendSome(SocketHandle socket, const void* data, size_t size, bool) {
    return outcome(::send(socket, static_cast<const char*>(data), clampedLength(size), 0));
}

IoResult sendPieces(SocketHandle socket, const Piece* pieces, size_t count, bool) {
    if (count > kMaxPieces) return {0, Failure::other};
    WSABUF buffers[kMaxPieces];
    for (size_t i = 0; i < count; ++i) {
        // The pieces of one message are far below 4 GiB each.
        buffers[i].len = static_cast<ULONG>(pieces[i].size);
        buffers[i].buf = reinterpret_cast<CHAR*>(const_cast<uint8_t*>(pieces[i].data));
    }
    DWORD sent = 0;
    if (::WSASend(socket, buffers, static_cast<DWORD>(count), &sent, 0, nullptr, nullptr) != 0)
        return {0, failureFor(::WSAGetLastError())};
    return {sent, sent > 0 ? Failure::none : Failure::wouldBlock};
}

IoResult receiveSome(SocketHandle socket, void* buffer, size_t capacity, bool) {
    const int n = ::recv(socket, static_cast<char*>(buffer), clampedLength(capacity), 0);
    if (n == 0) return {0, Failure::closed};
    return outcome(n);
}

SocketHandle openSocket(int family, int type, int protocol) {
    const SOCKET socket =
        ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    return socket == INVALID_SOCKET ? kNoSocket : socket;
}

ViStatus listenTcp4(uint32_t address, SocketHandle& listener, uint16_t& port) {
    listener = kNoSocket;
    if (!startup()) return VI_ERROR_SYSTEM_ERROR;
    const SOCKET socket = openSocket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET) return VI_ERROR_SYSTEM_ERROR;
    // Without it a program binding the same port with SO_REUSEADDR could take the calls.
    BOOL one = TRUE;
    ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one),
                 sizeof one);
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr.s_addr = htonl(address);
    int length = sizeof bound;
    if (!makeNonBlocking(socket) ||
        ::bind(socket, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 ||
        ::listen(socket, 4) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        ::closesocket(socket);
        return VI_ERROR_SYSTEM_ERROR;
    }
    listener = socket;
    port = ntohs(bound.sin_port);
    return VI_SUCCESS;
}

Failure acceptOne(SocketHandle listener, SocketHandle& accepted) {
    accepted = kNoSocket;
    const SOCKET socket = ::accept(listener, nullptr, nullptr);
    if (socket == INVALID_SOCKET) {
        const int error = ::WSAGetLastError();
        // A connection reset while it waited is gone: nothing is waiting any more.
        return error == WSAECONNRESET ? Failure::wouldBlock : failureFor(error);
    }
    // The accepted socket takes the listener's properties; both are made sure of, as for
    // every other socket here: not inherited, never blocking.
    ::SetHandleInformation(reinterpret_cast<HANDLE>(socket), HANDLE_FLAG_INHERIT, 0);
    if (!makeNonBlocking(socket)) {
        ::closesocket(socket);
        return Failure::other;
    }
    accepted = socket;
    return Failure::none;
}

ViStatus waitAnyReadable(std::span<const SocketHandle> sockets, std::vector<bool>& ready,
                         const Deadline& deadline) {
    // WSAPoll does not skip absent entries: only real sockets are watched.
    std::vector<WSAPOLLFD> watch;
    std::vector<size_t> positions;
    for (size_t i = 0; i < sockets.size(); ++i) {
        if (sockets[i] == kNoSocket) continue;
        WSAPOLLFD entry{};
        entry.fd = sockets[i];
        entry.events = POLLRDNORM;
        watch.push_back(entry);
        positions.push_back(i);
    }
    // No event can wake WSAPoll: the wait goes in slices, as in waitCancellable.
    for (;;) {
        if (abortStatus(deadline) != VI_SUCCESS) return VI_ERROR_ABORT;
        const int left = deadline.pollMilliseconds();
        const int slice = left < 0 || left > kSliceMs ? kSliceMs : left;
        int count = 0;
        if (watch.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(slice));
        else
            count = ::WSAPoll(watch.data(), static_cast<ULONG>(watch.size()), slice);
        if (count < 0) return VI_ERROR_SYSTEM_ERROR;
        if (count > 0) {
            ready.assign(sockets.size(), false);
            for (size_t j = 0; j < watch.size(); ++j) ready[positions[j]] = watch[j].revents != 0;
            return abortStatus(deadline);
        }
        if (deadline.expired()) return VI_ERROR_TMO;
    }
}

bool readableNow(SocketHandle socket) {
    if (socket == kNoSocket) return false;
    return pollOne(socket, POLLRDNORM, 0) > 0;
}

DatagramSocket::DatagramSocket() {
    if (!startup()) return;
    SOCKET socket =
        ::WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) return;
    BOOL one = TRUE;
    ::setsockopt(socket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&one), sizeof one);
    // Every host on the network answers a broadcast at once: room for their answers.
    const int room = kDatagramReceiveRoom;
    ::setsockopt(socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&room), sizeof room);
    makeNonBlocking(socket);
    socket_ = socket;
}

DatagramSocket::~DatagramSocket() {
    closeSocket(socket_);
}

void DatagramSocket::sendTo(uint32_t address, uint16_t port, const std::vector<uint8_t>& datagram) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(address);
    ::sendto(socket_, reinterpret_cast<const char*>(datagram.data()),
             clampedLength(datagram.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

bool DatagramSocket::waitReadable(const Deadline& deadline, bool& ready) {
    const int result = pollOne(socket_, POLLRDNORM, deadline.pollMilliseconds());
    ready = result > 0;
    return result >= 0;
}

size_t DatagramSocket::receiveFrom(uint8_t* buffer, size_t capacity, uint32_t& sender) {
    sockaddr_in from{};
    int fromLength = sizeof from;
    const int got = ::recvfrom(socket_, reinterpret_cast<char*>(buffer), clampedLength(capacity), 0,
                               reinterpret_cast<sockaddr*>(&from), &fromLength);
    // A datagram larger than the buffer (WSAEMSGSIZE) is not an answer to the call.
    if (got <= 0 || from.sin_family != AF_INET) return 0;
    sender = ntohl(from.sin_addr.s_addr);
    return static_cast<size_t>(got);
}

}  // namespace vantrelvisa::net
