/*
 * Creates bound TCP and UDP sockets on an IPv4 address and gives blocking send, receive and wait
 * helpers for connection threads. listenTcp and bindUdp share one bind routine. Each failure
 * returns an empty FileDescriptor and an error text. The helpers retry calls that a signal
 * interrupted.
 */
#include "sim/Socket.h"

#include <cstring>

namespace kestrova::sim {
namespace {

FileDescriptor bindSocket(int type, const std::string& address, uint16_t port, std::string& error) {
    // The platform socket layer must be started before the first socket call.
    if (!startSockets()) {
        error = "the socket layer did not start";
        return {};
    }
#ifdef _WIN32
    FileDescriptor fd(::socket(AF_INET, type, 0));
#else
    // Close-on-exec keeps the descriptor out of any program this process executes.
    FileDescriptor fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
#endif
    if (!fd.valid()) {
        error = "socket: " + socketErrorText();
        return {};
    }
#ifdef _WIN32
    // Windows' SO_REUSEADDR would let a second listener take the port from the first; the
    // exclusive use is what Linux's port reuse rules give.
    const BOOL one = TRUE;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&one),
                 sizeof one);
#else
    // Lets a restarted simulator bind a port that still has connections in TIME_WAIT; the result
    // is not checked.
    const int one = 1;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    // Only dotted IPv4 text is accepted, not host names. Returning an empty descriptor closes the
    // socket already made.
    if (::inet_pton(AF_INET, address.c_str(), &sa.sin_addr) != 1) {
        error = "not an IPv4 address: " + address;
        return {};
    }
    if (::bind(fd.get(), reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        error = "bind " + address + ":" + std::to_string(port) + ": " + socketErrorText();
        return {};
    }
    return fd;
}

}  // namespace

void FileDescriptor::reset(SocketHandle fd) {
    if (fd_ != kNoSocket) closeSocket(fd_);
    fd_ = fd;
}

FileDescriptor listenTcp(const std::string& address, uint16_t port, std::string& error) {
    FileDescriptor fd = bindSocket(SOCK_STREAM, address, port, error);
    // Listening happens only when binding succeeded; 64 is the backlog of pending connections.
    if (fd.valid() && ::listen(fd.get(), 64) != 0) {
        error = "listen: " + socketErrorText();
        return {};
    }
    return fd;
}

FileDescriptor bindUdp(const std::string& address, uint16_t port, std::string& error) {
    return bindSocket(SOCK_DGRAM, address, port, error);
}

// Reports the port a socket actually got, which is how a port 0 request learns its number; it
// gives 0 when getsockname fails.
uint16_t localPort(SocketHandle fd) {
    sockaddr_in sa{};
    socklen_t length = sizeof sa;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length) != 0) return 0;
    return ntohs(sa.sin_port);
}

// Turns off Nagle's delay so short replies go out at once; the result is not checked.
void setNoDelay(SocketHandle fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
}

bool sendAll(SocketHandle fd, std::span<const uint8_t> bytes) {
    // send may take only part of the data: with 1000 bytes, if 600 are sent, the loop resends the
    // remaining 400.
    while (!bytes.empty()) {
        const long sent = sendSocket(fd, bytes.data(), bytes.size());
        if (sent < 0) {
            // An interrupted send consumed nothing and is simply repeated.
            if (socketInterrupted()) continue;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return true;
}

bool sendAll(SocketHandle fd, std::string_view text) {
    return sendAll(
        fd, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

long receiveSome(SocketHandle fd, uint8_t* buffer, std::size_t size) {
    while (true) {
        const long got = receiveSocket(fd, buffer, size);
        if (got < 0 && socketInterrupted()) continue;
        return got;
    }
}

bool waitReadable(SocketHandle fd, int milliseconds) {
    pollfd p{fd, POLLIN, 0};
    // A retry after interruption starts the full timeout again. poll also reports hangup and
    // errors as ready, so a closed peer returns true.
    while (true) {
        const int ready = pollSockets(&p, 1, milliseconds);
        if (ready < 0 && socketInterrupted()) continue;
        return ready > 0;
    }
}

}  // namespace kestrova::sim
