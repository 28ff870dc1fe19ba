/*
 * Gives the test peers one set of socket calls over POSIX sockets and Winsock. Every public call
 * that creates a socket first runs start(), which on Windows starts Winsock once and on POSIX does
 * nothing. The send and receive calls all go through transfer(), which makes a single call either
 * blocking or non-blocking and collapses failures to -1. The error code of that failure is left in
 * errno or the Winsock last error, so wouldBlock() must be asked right after the failing call.
 */
#include "PeerSockets.h"

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace vantrelvisa::test {
namespace {

#if defined(_WIN32)
using Length = int;
int pollSockets(WSAPOLLFD* entries, ULONG count, int milliseconds) {
    return ::WSAPoll(entries, count, milliseconds);
}
using PollEntry = WSAPOLLFD;
// The read and write event bits that are set in a WSAPoll entry's events and tested in its
// revents.
constexpr short kIn = POLLRDNORM;
constexpr short kOut = POLLWRNORM;

// WSAStartup runs in the constructor of a function-local static, so it runs once, on the first
// start(), even when threads race to it.
struct Winsock {
    Winsock() {
        WSADATA data{};
        ::WSAStartup(MAKEWORD(2, 2), &data);
    }
};
void start() {
    static Winsock winsock;
}
void setNonBlocking(PeerSocket socket) {
    u_long on = 1;
    ::ioctlsocket(socket, FIONBIO, &on);
}
void setBlocking(PeerSocket socket) {
    u_long off = 0;
    ::ioctlsocket(socket, FIONBIO, &off);
}
#else
using Length = socklen_t;
int pollSockets(pollfd* entries, nfds_t count, int milliseconds) {
    return ::poll(entries, count, milliseconds);
}
using PollEntry = pollfd;
constexpr short kIn = POLLIN;
constexpr short kOut = POLLOUT;
void start() {}
void setNonBlocking(PeerSocket socket) {
    ::fcntl(socket, F_SETFL, ::fcntl(socket, F_GETFL, 0) | O_NONBLOCK);
}
#endif

// Port 0 asks the kernel for any free port at bind; both fields are converted to network byte
// order here so callers pass host values.
sockaddr_in loopback(uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

// Sends or receives once; in "now" mode the call does not wait.
long transfer(PeerSocket socket, bool sending, void* buffer, size_t size, int flags, bool now) {
#if defined(_WIN32)
    // Winsock has no per-call flag for this: the socket is switched for the one call, and
    // the call's error is kept for wouldBlock().
    if (now) setNonBlocking(socket);
    long n = sending
                 ? ::send(socket, static_cast<const char*>(buffer), static_cast<int>(size), flags)
                 : ::recv(socket, static_cast<char*>(buffer), static_cast<int>(size), flags);
    // The last error is saved before setBlocking, whose ioctlsocket call could replace it, and is
    // restored so that wouldBlock() sees the error from send or recv.
    const int error = ::WSAGetLastError();
    if (now) setBlocking(socket);
    ::WSASetLastError(error);
#else
    // MSG_DONTWAIT makes only this call non-blocking without changing the socket's mode, and
    // MSG_NOSIGNAL stops a send to a closed peer from raising SIGPIPE.
    if (now) flags |= MSG_DONTWAIT;
    long n = sending ? ::send(socket, buffer, size, flags | MSG_NOSIGNAL)
                     : ::recv(socket, buffer, size, flags);
#endif
    // Any negative result becomes -1, so callers test one value and read the cause through
    // wouldBlock().
    return n < 0 ? -1 : n;
}

}  // namespace

PeerSocket listenOnLoopback(int backlog, uint16_t& port) {
    start();
    PeerSocket listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, backlog) != 0) {
        // On a bind or listen failure the socket is closed and `port` is left as the caller passed
        // it.
        closeSocket(listener);
        return kNoPeerSocket;
    }
    Length length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
    return listener;
}

PeerSocket acceptConnection(PeerSocket listener) {
    PeerSocket socket = ::accept(listener, nullptr, nullptr);
    return socket;
}

// connect on the non-blocking socket usually returns "in progress" and its result is ignored, so
// the socket comes back before the handshake ends.
PeerSocket startConnect(uint16_t port) {
    start();
    PeerSocket socket = ::socket(AF_INET, SOCK_STREAM, 0);
    setNonBlocking(socket);
    sockaddr_in address = loopback(port);
    ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
    return socket;
}

bool connectedPair(PeerSocket pair[2]) {
#if defined(_WIN32)
    // Winsock has no socketpair, so the pair is a loopback TCP connection through a listener with
    // backlog 1, which exists only until pair[1] is accepted.
    uint16_t port = 0;
    PeerSocket listener = listenOnLoopback(1, port);
    if (listener == kNoPeerSocket) return false;
    pair[0] = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(port);
    const bool connected =
        ::connect(pair[0], reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    // accept is attempted only after connect succeeded, because the connection is then already
    // queued on the listener and accept returns at once.
    pair[1] = connected ? ::accept(listener, nullptr, nullptr) : INVALID_SOCKET;
    closeSocket(listener);
    if (pair[1] == INVALID_SOCKET) {
        closeSocket(pair[0]);
        return false;
    }
    // TCP_NODELAY on both ends sends small writes at once instead of holding them back to be
    // combined.
    BOOL one = TRUE;
    ::setsockopt(pair[0], IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                 sizeof one);
    ::setsockopt(pair[1], IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one),
                 sizeof one);
    return true;
#else
    // On POSIX an AF_UNIX socketpair is used, with close-on-exec set on both ends.
    return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) == 0;
#endif
}

// True only when poll reports a ready entry; a timeout (0) and a poll error (-1) both give false.
bool waitReadable(PeerSocket socket, int milliseconds) {
    PollEntry entry{};
    entry.fd = socket;
    entry.events = kIn;
    return pollSockets(&entry, 1, milliseconds) > 0;
}

void waitReadableOrWritable(PeerSocket socket, int milliseconds, bool& readable) {
    PollEntry entry{};
    entry.fd = socket;
    entry.events = kIn | kOut;
    pollSockets(&entry, 1, milliseconds);
    // Only readability is reported back; when poll times out revents stays 0, so `readable` is
    // false.
    readable = (entry.revents & kIn) != 0;
}

// With `peek`, MSG_PEEK leaves the bytes queued, so the next receive returns them again.
long receiveBytes(PeerSocket socket, void* buffer, size_t size, bool peek) {
    return transfer(socket, false, buffer, size, peek ? MSG_PEEK : 0, false);
}

long receiveNow(PeerSocket socket, void* buffer, size_t size) {
    return transfer(socket, false, buffer, size, 0, true);
}

long sendBytes(PeerSocket socket, const void* data, size_t size) {
    // The const_cast only lets the one transfer() signature serve both directions; the send path
    // only reads the buffer.
    return transfer(socket, true, const_cast<void*>(data), size, 0, false);
}

long sendNow(PeerSocket socket, const void* data, size_t size) {
    return transfer(socket, true, const_cast<void*>(data), size, 0, true);
}

// Reads the error of the most recent failed call on this thread, so it must come before any other
// socket call.
bool wouldBlock() {
#if defined(_WIN32)
    return ::WSAGetLastError() == WSAEWOULDBLOCK;
#else
    return errno == EAGAIN || errno == EWOULDBLOCK;
#endif
}

void shutdownBoth(PeerSocket socket) {
#if defined(_WIN32)
    ::shutdown(socket, SD_BOTH);
#else
    ::shutdown(socket, SHUT_RDWR);
#endif
}

void closeSocket(PeerSocket socket) {
    // kNoPeerSocket is ignored, so cleanup may pass sockets that were never opened or that failed
    // to open.
    if (socket == kNoPeerSocket) return;
#if defined(_WIN32)
    ::closesocket(socket);
#else
    ::close(socket);
#endif
}

}  // namespace vantrelvisa::test
