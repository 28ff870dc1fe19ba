#include <iostream>
#include <set>

#include "sim/PortmapperDatagrams.h"

namespace kestrova::sim {

bool sharesUdpPortmapper(const ListenerOptions&) {
    return false;
}

bool PortmapperDatagrams::open(std::string&) {
    // The portmapper ports served by units that listen on one address of their own (a unit
    // on the wildcard address receives broadcasts on its own socket).
    std::set<uint16_t> ports;
    for (const Server* server : servers_) {
        const ListenerOptions& options = server->options();
        if (options.portmapperPort && options.address != "0.0.0.0")
            ports.insert(*options.portmapperPort);
    }
    for (uint16_t port : ports) {
        std::string error;
        FileDescriptor fd = bindUdp("0.0.0.0", port, error);
        if (!fd.valid()) {
            // Another portmapper owns the port; the units still answer calls sent to them.
            std::cerr << "kestrova-sim: broadcast calls are not answered: " << error << "\n";
            continue;
        }
        ports_.push_back({std::move(fd), port});
    }
    return true;
}

void PortmapperDatagrams::answer(const Port& port) {
    uint8_t datagram[1500];
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    const long got = receiveFrom(port.fd.get(), datagram, sizeof datagram,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (got <= 0 || from.sin_family != AF_INET) return;
    const std::span<const uint8_t> call(datagram, static_cast<std::size_t>(got));
    // Each unit answers from its own socket, so from its own address.
    for (Server* server : servers_) server->answerBroadcast(call, from, port.port);
}

}  // namespace kestrova::sim
