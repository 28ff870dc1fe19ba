#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/Net.h"
#include "sim/Server.h"
#include "sim/Socket.h"

namespace kestrova::sim {

// True when the unit's UDP portmapper is served through PortmapperDatagrams instead of a
// socket of its own (Server::listen then leaves it unbound). On Linux every unit binds its
// own address and a wildcard socket beside it receives broadcasts (port reuse lets both
// bind). Windows binds every socket for exclusive use, so a unit's address and the wildcard
// address cannot both hold a port: there one wildcard socket per port serves every unit on an
// IPv4 address of its own.
bool sharesUdpPortmapper(const ListenerOptions& options);

// The UDP sockets of the portmapper ports that the units do not serve alone: calls broadcast
// to the network (and, on Windows, every call to a unit that shares the socket). A call sent
// to one unit's address is answered by that unit; any other call by every unit on the port,
// each from its own address.
class PortmapperDatagrams {
  public:
    explicit PortmapperDatagrams(const std::vector<Server*>& servers) : servers_(servers) {}

    // Binds the sockets. A port that another program holds leaves broadcasts unanswered (a
    // warning on standard error); false with a message when a unit cannot serve its port at all.
    bool open(std::string& error);
    // As Server: the sockets to poll, and poll()'s answers for them in the same order.
    void addPollEntries(std::vector<pollfd>& fds) const;
    void handlePollEntries(const pollfd* entries);

  private:
    struct Port {
        FileDescriptor fd;
        uint16_t port = 0;
    };
    void answer(const Port& port);

    const std::vector<Server*>& servers_;
    std::vector<Port> ports_;
};

}  // namespace kestrova::sim
