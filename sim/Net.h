#pragma once

// The sockets API of the system: BSD sockets on Linux, Winsock on Windows. The simulator's
// code names sockets SocketHandle and goes through the few helpers below where the two differ.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstddef>
#include <string>

namespace kestrova::sim {

#ifdef _WIN32
using SocketHandle = SOCKET;
inline constexpr SocketHandle kNoSocket = INVALID_SOCKET;
inline constexpr int kShutdownBoth = SD_BOTH;
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
inline constexpr int kShutdownBoth = SHUT_RDWR;
#endif

// Starts the socket layer of the process once (Winsock's WSAStartup); true when usable.
bool startSockets();
void closeSocket(SocketHandle socket);
// poll() over sockets (WSAPoll on Windows); entries with kNoSocket are left alone.
int pollSockets(pollfd* entries, std::size_t count, int milliseconds);
// The last socket call failed only because a signal interrupted it, or would have waited.
bool socketInterrupted();
bool socketWouldBlock();
// The text of the last socket error.
std::string socketErrorText();

// Byte-pointer versions of send/recv/sendto/recvfrom (Winsock takes char* and int lengths;
// no SIGPIPE on either system).
long sendSocket(SocketHandle socket, const void* bytes, std::size_t size);
// Sends what the socket takes now without waiting; -1 and socketWouldBlock() when it takes
// nothing.
long sendSocketNow(SocketHandle socket, const void* bytes, std::size_t size);
long receiveSocket(SocketHandle socket, void* buffer, std::size_t size);
long receiveFrom(SocketHandle socket, void* buffer, std::size_t size, sockaddr* from,
                 socklen_t* fromLength);
long sendTo(SocketHandle socket, const void* bytes, std::size_t size, const sockaddr* to,
            socklen_t toLength);
SocketHandle acceptSocket(SocketHandle listener);

}  // namespace kestrova::sim
