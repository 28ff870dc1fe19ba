/*
 * Implements the socket helpers on POSIX systems as thin calls to the system functions. The error
 * checks read errno, so socketInterrupted, socketWouldBlock and socketErrorText must run before
 * any other call can change it.
 */
#include <cerrno>
#include <cstring>

#include "sim/Net.h"

namespace kestrova::sim {

bool startSockets() {
    return true;
}

void closeSocket(SocketHandle socket) {
    ::close(socket);
}

int pollSockets(pollfd* entries, std::size_t count, int milliseconds) {
    return ::poll(entries, count, milliseconds);
}

bool socketInterrupted() {
    return errno == EINTR;
}

bool socketWouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

std::string socketErrorText() {
    return std::strerror(errno);
}

long sendSocket(SocketHandle socket, const void* bytes, std::size_t size) {
    // MSG_NOSIGNAL makes a send to a closed peer fail with an error instead of raising SIGPIPE.
    return ::send(socket, bytes, size, MSG_NOSIGNAL);
}

long sendSocketNow(SocketHandle socket, const void* bytes, std::size_t size) {
    return ::send(socket, bytes, size, MSG_DONTWAIT | MSG_NOSIGNAL);
}

long receiveSocket(SocketHandle socket, void* buffer, std::size_t size) {
    return ::recv(socket, buffer, size, 0);
}

long receiveFrom(SocketHandle socket, void* buffer, std::size_t size, sockaddr* from,
                 socklen_t* fromLength) {
    return ::recvfrom(socket, buffer, size, 0, from, fromLength);
}

long sendTo(SocketHandle socket, const void* bytes, std::size_t size, const sockaddr* to,
            socklen_t toLength) {
    return ::sendto(socket, bytes, size, 0, to, toLength);
}

SocketHandle acceptSocket(SocketHandle listener) {
    // SOCK_CLOEXEC keeps accepted sockets from being inherited by programs the process starts.
    return ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
}

}  // namespace kestrova::sim
