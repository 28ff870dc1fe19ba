// One wildcard socket per portmapper port serves every unit on it. Windows binds each socket
// for exclusive use (so that no other program can take a unit's port), and then a wildcard
// socket and a unit's own socket cannot both hold one port. The shared socket learns the
// address each call was sent to (IP_PKTINFO through WSARecvMsg) and sends each answer from
// its unit's address and the portmapper's port (IP_PKTINFO through WSASendMsg).
#include <mswsock.h>

#include <cstring>
#include <iostream>
#include <set>

#include "sim/PortmapperDatagrams.h"

namespace kestrova::sim {
namespace {

bool ownIpv4Address(const ListenerOptions& options, in_addr& address) {
    return ::inet_pton(AF_INET, options.address.c_str(), &address) == 1 &&
           address.s_addr != htonl(INADDR_ANY);
}

// Turns on the destination address of received datagrams, and turns off the report of an
// earlier answer's "port unreachable" as a failed receive (a client that gave up must not
// cost the next caller its answer).
bool prepare(SocketHandle socket) {
    const DWORD on = 1;
    if (::setsockopt(socket, IPPROTO_IP, IP_PKTINFO, reinterpret_cast<const char*>(&on),
                     sizeof on) != 0) {
        return false;
    }
    BOOL report = FALSE;
    DWORD returned = 0;
    ::WSAIoctl(socket, SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &returned, nullptr,
               nullptr);
    return true;
}

// One datagram, its sender and the local address it was sent to; -1 on failure.
long receiveWithDestination(SocketHandle socket, uint8_t* buffer, std::size_t size,
                            sockaddr_in& from, in_addr& to) {
    LPFN_WSARECVMSG receiveMessage = nullptr;
    GUID id = WSAID_WSARECVMSG;
    DWORD returned = 0;
    if (::WSAIoctl(socket, SIO_GET_EXTENSION_FUNCTION_POINTER, &id, sizeof id, &receiveMessage,
                   sizeof receiveMessage, &returned, nullptr, nullptr) != 0 ||
        receiveMessage == nullptr) {
        return -1;
    }
    char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
    WSABUF data{static_cast<ULONG>(size), reinterpret_cast<char*>(buffer)};
    WSAMSG message{};
    message.name = reinterpret_cast<sockaddr*>(&from);
    message.namelen = sizeof from;
    message.lpBuffers = &data;
    message.dwBufferCount = 1;
    message.Control = {sizeof control, control};
    DWORD got = 0;
    if (receiveMessage(socket, &message, &got, nullptr, nullptr) != 0) return -1;
    if (from.sin_family != AF_INET) return -1;
    for (WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message); header != nullptr;
         header = WSA_CMSG_NXTHDR(&message, header)) {
        if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
            IN_PKTINFO info{};
            std::memcpy(&info, WSA_CMSG_DATA(header), sizeof info);
            to = info.ipi_addr;
            return static_cast<long>(got);
        }
    }
    return -1;  // without its destination the call cannot be told apart from a broadcast
}

// Sends one datagram from `source`, an address of the host, through a wildcard socket.
void sendFrom(SocketHandle socket, const std::vector<uint8_t>& bytes, const sockaddr_in& to,
              in_addr source) {
    char control[WSA_CMSG_SPACE(sizeof(IN_PKTINFO))] = {};
    WSAMSG message{};
    message.Control = {sizeof control, control};
    WSACMSGHDR* header = WSA_CMSG_FIRSTHDR(&message);
    header->cmsg_level = IPPROTO_IP;
    header->cmsg_type = IP_PKTINFO;
    header->cmsg_len = WSA_CMSG_LEN(sizeof(IN_PKTINFO));
    IN_PKTINFO info{};
    info.ipi_addr = source;
    std::memcpy(WSA_CMSG_DATA(header), &info, sizeof info);
    WSABUF data{static_cast<ULONG>(bytes.size()),
                const_cast<char*>(reinterpret_cast<const char*>(bytes.data()))};
    sockaddr_in peer = to;
    message.name = reinterpret_cast<sockaddr*>(&peer);
    message.namelen = sizeof peer;
    message.lpBuffers = &data;
    message.dwBufferCount = 1;
    DWORD sent = 0;
    ::WSASendMsg(socket, &message, 0, &sent, nullptr, nullptr);
}

}  // namespace

bool sharesUdpPortmapper(const ListenerOptions& options) {
    in_addr address{};
    return options.portmapperPort && ownIpv4Address(options, address);
}

bool PortmapperDatagrams::open(std::string& error) {
    std::set<uint16_t> ports;
    for (const Server* server : servers_)
        if (sharesUdpPortmapper(server->options())) ports.insert(server->portmapperPort());
    for (uint16_t port : ports) {
        std::string bindError;
        FileDescriptor fd = bindUdp("0.0.0.0", port, bindError);
        if (fd.valid() && !prepare(fd.get())) {
            bindError = "IP_PKTINFO: " + socketErrorText();
            fd.reset();
        }
        if (fd.valid()) {
            ports_.push_back({std::move(fd), port});
            continue;
        }
        // Another program holds the wildcard address: each unit binds its own and answers
        // the calls sent to it.
        std::cerr << "kestrova-sim: broadcast calls are not answered: " << bindError << "\n";
        for (Server* server : servers_) {
            if (sharesUdpPortmapper(server->options()) && server->portmapperPort() == port &&
                !server->bindUdpPortmapper(error)) {
                return false;
            }
        }
    }
    return true;
}

void PortmapperDatagrams::answer(const Port& port) {
    uint8_t datagram[1500];
    sockaddr_in from{};
    in_addr to{};
    const long got = receiveWithDestination(port.fd.get(), datagram, sizeof datagram, from, to);
    if (got <= 0) return;
    const std::span<const uint8_t> call(datagram, static_cast<std::size_t>(got));
    // A call sent to one unit's address is that unit's; any other (a broadcast, or an address
    // of the host that no unit has) is every unit's on the port.
    std::vector<std::pair<Server*, in_addr>> onPort;
    std::vector<std::pair<Server*, in_addr>> addressed;
    for (Server* server : servers_) {
        in_addr address{};
        if (!sharesUdpPortmapper(server->options()) || server->portmapperPort() != port.port ||
            !ownIpv4Address(server->options(), address)) {
            continue;
        }
        onPort.emplace_back(server, address);
        if (address.s_addr == to.s_addr) addressed.emplace_back(server, address);
    }
    for (const auto& [server, address] : addressed.empty() ? onPort : addressed) {
        const std::vector<uint8_t> reply = server->portmapperReply(call);
        if (!reply.empty()) sendFrom(port.fd.get(), reply, from, address);
    }
}

}  // namespace kestrova::sim
