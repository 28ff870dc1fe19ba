#pragma once

// The operating system's sockets as the transports and the discovery use them. POSIX
// sockets and Winsock differ in types, error codes, start-up and how a wait is bounded;
// those differences stay behind these functions. No system header is included here, so
// that files including this one see neither <windows.h> macros nor glibc's socket types.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Deadline.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa::net {

#if defined(_WIN32)
using SocketHandle = std::uintptr_t;  // SOCKET
inline constexpr SocketHandle kNoSocket = ~SocketHandle{0};
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
#endif

// Starts the socket layer once per process (Winsock must be started before any socket
// call; POSIX needs nothing). False when it cannot start; startupFailure() says why.
bool startup();
std::string startupFailure();

// Why a send or receive moved no bytes.
enum class Failure {
    none,
    wouldBlock,      // nothing could move before the wait ended: look at the deadline
    interrupted,     // a signal came first: try again
    closed,          // the peer closed the connection in order (receives only)
    connectionLost,  // reset, unreachable, timed out by the peer's system
    other,
};

struct IoResult {
    size_t count = 0;
    Failure failure = Failure::none;
};

enum class Direction { send, receive };

// One buffer of a gathered send.
struct Piece {
    const uint8_t* data;
    size_t size;
};

// Resolves `host` and connects to the first of its addresses that answers, with
// TCP_NODELAY. Refused, unreachable or unknown hosts give VI_ERROR_RSRC_NFOUND; no answer by
// `deadline` gives VI_ERROR_TMO.
ViStatus connectTcp(const std::string& host, uint16_t port, const Deadline& deadline,
                    SocketHandle& connected);

// Makes a connected stream socket that was made elsewhere (a socket pair in tests) ready
// for the calls below.
void adoptStream(SocketHandle socket);

void closeSocket(SocketHandle socket);

// Bounds the wait of the next send or receive on `socket` by `deadline`. False when no time
// is left: the call that follows must then not block. `stateMs` is the caller's record of
// what the socket holds, kept between calls (-1 at first) so that nothing is asked of the
// system when the bound has not changed.
bool boundWait(SocketHandle socket, Direction direction, int& stateMs, const Deadline& deadline);

// Waits until `socket` is ready for `direction`, the deadline passes (VI_ERROR_TMO) or the
// deadline's call is cancelled from another thread (VI_ERROR_ABORT), whichever comes first.
ViStatus waitCancellable(SocketHandle socket, Direction direction, const Deadline& deadline);

// One send, receive or gathered send (at most eight pieces) of what fits; `mayWait` is the
// answer of boundWait.
IoResult sendSome(SocketHandle socket, const void* data, size_t size, bool mayWait);
IoResult sendPieces(SocketHandle socket, const Piece* pieces, size_t count, bool mayWait);
IoResult receiveSome(SocketHandle socket, void* buffer, size_t capacity, bool mayWait);

// True when bytes wait on `socket` or its peer has closed; does not wait.
bool readableNow(SocketHandle socket);

// The connected peer's numeric address, or empty.
std::string peerAddress(SocketHandle socket);

// ---- Listening, for the VXI-11 interrupt channel (the protocol carries IPv4 addresses) ----

// The local IPv4 address (host byte order) the system would send from to reach `peer`, a
// numeric IPv4 address; no packet is sent. False when `peer` is not one or has no route.
bool localIpv4For(const std::string& peer, uint32_t& local);

// A TCP socket listening on `address` (IPv4, host byte order) at a port the system picks,
// returned in `port`. No other program can take over that port while it is held.
ViStatus listenTcp4(uint32_t address, SocketHandle& listener, uint16_t& port);

// Takes one connection waiting on `listener` without waiting; `accepted` is then ready for
// the calls above. Failure::wouldBlock when none is waiting (a peer may have given up
// between the wait and this call); any other failure may persist (out of descriptors).
Failure acceptOne(SocketHandle listener, SocketHandle& accepted);

// Waits until at least one of `sockets` can be read without blocking (bytes, an end or a
// failure of the connection, a connection waiting on a listener), the deadline passes
// (VI_ERROR_TMO) or the deadline's call is cancelled (VI_ERROR_ABORT). On VI_SUCCESS,
// `ready[i]` tells about `sockets[i]`; kNoSocket entries are skipped and never ready.
ViStatus waitAnyReadable(std::span<const SocketHandle> sockets, std::vector<bool>& ready,
                         const Deadline& deadline);

// ---- IPv4 datagrams, for finding VXI-11 servers by broadcast ----

// IPv4 addresses are held in host byte order.
std::string ipv4Text(uint32_t address);
bool parseIpv4(const std::string& text, uint32_t& address);
// True when `text` is an IPv6 address in numeric form (no zone).
bool parseIpv6(const std::string& text);

// An IPv4 interface's network: its address, netmask and broadcast address.
struct Ipv4Network {
    uint32_t address = 0;
    uint32_t netmask = 0;
    uint32_t broadcast = 0;
    bool holds(uint32_t other) const { return (other & netmask) == (address & netmask); }
};

// The network of every IPv4 interface address that is up and can broadcast (the loopback
// cannot).
std::vector<Ipv4Network> interfaceNetworks();

inline constexpr int kDatagramReceiveRoom = 1024 * 1024;

// A UDP socket allowed to broadcast, closed on destruction; invalid when none could be made.
class DatagramSocket {
  public:
    DatagramSocket();
    ~DatagramSocket();
    DatagramSocket(const DatagramSocket&) = delete;
    DatagramSocket& operator=(const DatagramSocket&) = delete;

    bool valid() const { return socket_ != kNoSocket; }
    // Sends one datagram; a refusal (no route, interface down) is ignored.
    void sendTo(uint32_t address, uint16_t port, const std::vector<uint8_t>& datagram);
    // Waits until a datagram arrives or `deadline` passes; false on a failure of the wait.
    bool waitReadable(const Deadline& deadline, bool& ready);
    // The next datagram and its sender, without waiting; 0 when there is none.
    size_t receiveFrom(uint8_t* buffer, size_t capacity, uint32_t& sender);

  private:
    SocketHandle socket_ = kNoSocket;
};

}  // namespace vantrelvisa::net
