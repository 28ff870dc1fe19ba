/*
 * Resolves host names and connects over TCP, finds which local IPv4 address routes to a peer, and
 * converts IPv4 and IPv6 addresses between text and numbers. connectTcp and localIpv4For call
 * startup() before any socket call. connectTcp hands each resolved address to connectOne, which is
 * defined separately for POSIX and Windows. IPv4 values in and out of these functions are in host
 * byte order.
 */
#include <cstring>

#include "FailureDetail.h"
#include "net/SystemSockets.h"

// Name resolution and address texts: the same calls on every system.
namespace vantrelvisa::net {
namespace {

// Frees the resolver's list on every return from connectTcp, early ones included.
struct AddressList {
    addrinfo* head = nullptr;
    ~AddressList() {
        if (head) ::freeaddrinfo(head);
    }
};

}  // namespace

ViStatus connectTcp(const std::string& host, uint16_t port, const Deadline& deadline,
                    SocketHandle& connected) {
    connected = kNoSocket;
    if (!startup()) return VI_ERROR_SYSTEM_ERROR;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // The service is the port in digits, so the resolver makes no service-name lookup.
    hints.ai_flags = AI_NUMERICSERV;
    AddressList addresses;
    const std::string service = std::to_string(port);
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &addresses.head) != 0) {
        recordFailureDetail(VI_ERROR_RSRC_NFOUND, "the host name " + host + " is not known");
        return VI_ERROR_RSRC_NFOUND;
    }
    // When no address connects, the status of the last one tried is returned.
    ViStatus status = VI_ERROR_RSRC_NFOUND;
    for (addrinfo* address = addresses.head; address; address = address->ai_next) {
        status = connectOne(*address, deadline, connected);
        if (status == VI_SUCCESS) return VI_SUCCESS;
        // With no time left the remaining addresses are not tried, so a timeout outranks an
        // earlier refusal.
        if (deadline.expired()) return VI_ERROR_TMO;
    }
    return status;
}

std::string peerAddress(SocketHandle socket) {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (socket == kNoSocket ||
        ::getpeername(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return {};
    // Sized for any numeric host text, so NI_NUMERICHOST output fits.
    char text[NI_MAXHOST];
    if (::getnameinfo(reinterpret_cast<sockaddr*>(&address), length, text, sizeof text, nullptr, 0,
                      NI_NUMERICHOST) != 0)
        return {};
    return text;
}

bool localIpv4For(const std::string& peer, uint32_t& local) {
    uint32_t remote = 0;
    if (!startup() || !parseIpv4(peer, remote)) return false;
    const SocketHandle probe = openSocket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (probe == kNoSocket) return false;
    // Connecting a datagram socket only picks the route and the source address.
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    to.sin_addr.s_addr = htonl(remote);
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const bool found = ::connect(probe, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
                       ::getsockname(probe, reinterpret_cast<sockaddr*>(&from), &length) == 0 &&
                       from.sin_family == AF_INET;
    closeSocket(probe);
    // On failure `local` keeps whatever the caller had in it.
    if (found) local = ntohl(from.sin_addr.s_addr);
    return found;
}

std::string ipv4Text(uint32_t address) {
    in_addr raw{};
    raw.s_addr = htonl(address);
    char text[INET_ADDRSTRLEN] = {};
    if (!::inet_ntop(AF_INET, &raw, text, sizeof text)) return {};
    return text;
}

bool parseIpv4(const std::string& text, uint32_t& address) {
    in_addr raw{};
    if (::inet_pton(AF_INET, text.c_str(), &raw) != 1) return false;
    address = ntohl(raw.s_addr);
    return true;
}

bool parseIpv6(const std::string& text) {
    in6_addr raw{};
    return ::inet_pton(AF_INET6, text.c_str(), &raw) == 1;
}

}  // namespace vantrelvisa::net
