#pragma once

// The socket calls the scripted devices of the tests make, on POSIX sockets and Winsock
// alike. No system header is included here: Windows headers define macros (interface)
// that the library's own headers must not see.
#include <cstddef>
#include <cstdint>

namespace vantrelvisa::test {

#if defined(_WIN32)
using PeerSocket = std::uintptr_t;
inline constexpr PeerSocket kNoPeerSocket = ~PeerSocket{0};
#else
using PeerSocket = int;
inline constexpr PeerSocket kNoPeerSocket = -1;
#endif

// A listening TCP socket on 127.0.0.1 at a free port.
PeerSocket listenOnLoopback(int backlog, uint16_t& port);
PeerSocket acceptConnection(PeerSocket listener);
// Starts a connection to 127.0.0.1:`port` without waiting for it to complete.
PeerSocket startConnect(uint16_t port);
// Two connected stream sockets: a socket pair, or a loopback TCP connection where there is
// none.
bool connectedPair(PeerSocket pair[2]);

// Waits up to `milliseconds` for bytes (or the peer's close) on `socket`.
bool waitReadable(PeerSocket socket, int milliseconds);
// Waits up to `milliseconds` for `socket` to take more bytes or become readable.
void waitReadableOrWritable(PeerSocket socket, int milliseconds, bool& readable);

// recv and send: the count, 0 when the peer closed (receive), -1 on a failure; `nowWait`
// returns -1 with wouldBlock() set instead of waiting. A send never raises SIGPIPE.
long receiveBytes(PeerSocket socket, void* buffer, size_t size, bool peek = false);
long receiveNow(PeerSocket socket, void* buffer, size_t size);
long sendBytes(PeerSocket socket, const void* data, size_t size);
long sendNow(PeerSocket socket, const void* data, size_t size);
bool wouldBlock();

void shutdownBoth(PeerSocket socket);
void closeSocket(PeerSocket socket);

}  // namespace vantrelvisa::test
