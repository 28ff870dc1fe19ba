#include <string>
#include <vector>

#include "sim/Net.h"

namespace kestrova::sim {
namespace {

// One piece of a send or receive: Winsock counts in int.
int piece(std::size_t size) {
    return size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
}

}  // namespace

bool startSockets() {
    // Once per process; the layer stays up until the process ends.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

void closeSocket(SocketHandle socket) {
    ::closesocket(socket);
}

int pollSockets(pollfd* entries, std::size_t count, int milliseconds) {
    // WSAPoll fails on an entry without a socket instead of skipping it: poll the others.
    std::vector<WSAPOLLFD> used;
    std::vector<std::size_t> from;
    for (std::size_t i = 0; i < count; ++i) {
        entries[i].revents = 0;
        if (entries[i].fd == kNoSocket) continue;
        used.push_back(entries[i]);
        from.push_back(i);
    }
    if (used.empty()) {
        ::Sleep(static_cast<DWORD>(milliseconds < 0 ? 0 : milliseconds));
        return 0;
    }
    const int ready = ::WSAPoll(used.data(), static_cast<ULONG>(used.size()), milliseconds);
    for (std::size_t i = 0; i < used.size(); ++i) entries[from[i]].revents = used[i].revents;
    return ready;
}

bool socketInterrupted() {
    return WSAGetLastError() == WSAEINTR;
}

bool socketWouldBlock() {
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

std::string socketErrorText() {
    return "Winsock error " + std::to_string(WSAGetLastError());
}

long sendSocket(SocketHandle socket, const void* bytes, std::size_t size) {
    return ::send(socket, static_cast<const char*>(bytes), piece(size), 0);
}

long sendSocketNow(SocketHandle socket, const void* bytes, std::size_t size) {
    // Winsock has no per-call MSG_DONTWAIT: the socket is non-blocking for this one send.
    u_long on = 1;
    u_long off = 0;
    if (::ioctlsocket(socket, FIONBIO, &on) != 0) return -1;
    const long sent = ::send(socket, static_cast<const char*>(bytes), piece(size), 0);
    const int error = WSAGetLastError();
    ::ioctlsocket(socket, FIONBIO, &off);
    WSASetLastError(error);
    return sent;
}

long receiveSocket(SocketHandle socket, void* buffer, std::size_t size) {
    return ::recv(socket, static_cast<char*>(buffer), piece(size), 0);
}

long receiveFrom(SocketHandle socket, void* buffer, std::size_t size, sockaddr* from,
                 socklen_t* fromLength) {
    return ::recvfrom(socket, static_cast<char*>(buffer), piece(size), 0, from, fromLength);
}

long sendTo(SocketHandle socket, const void* bytes, std::size_t size, const sockaddr* to,
            socklen_t toLength) {
    return ::sendto(socket, static_cast<const char*>(bytes), piece(size), 0, to, toLength);
}

SocketHandle acceptSocket(SocketHandle listener) {
    return ::accept(listener, nullptr, nullptr);
}

}  // namespace kestrova::sim
