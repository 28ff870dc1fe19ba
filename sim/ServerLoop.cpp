#include "sim/ServerLoop.h"

#include <iostream>
#include <set>

#include "sim/ControlInput.h"

namespace kestrova::sim {
namespace {

// The portmapper ports served by units that listen on one address of their own (a unit on
// the wildcard address receives broadcasts on its own socket).
std::set<uint16_t> broadcastPorts(const std::vector<Server*>& servers) {
    std::set<uint16_t> ports;
    for (const Server* server : servers) {
        const ListenerOptions& options = server->options();
        if (options.portmapperPort && options.address != "0.0.0.0")
            ports.insert(*options.portmapperPort);
    }
    return ports;
}

class Loop {
  public:
    explicit Loop(const std::vector<Server*>& servers) : servers_(servers) {}

    int run() {
        ControlInput control;
        openBroadcastSockets();

        for (Server* server : servers_)
            for (const std::string& resource : server->resources())
                std::cout << "ready " << resource << "\n";
        std::cout.flush();

        bool running = true;
        while (running) {
            std::vector<pollfd> fds;
            control.addPollEntries(fds);
            const std::size_t firstBroadcast = fds.size();
            for (const Broadcast& broadcast : broadcasts_)
                fds.push_back({broadcast.fd.get(), POLLIN, 0});
            std::vector<std::size_t> firstEntry;
            for (Server* server : servers_) {
                firstEntry.push_back(fds.size());
                server->addPollEntries(fds);
            }
            const int ready = pollSockets(fds.data(), fds.size(), 250);
            for (Server* server : servers_) server->reapFinished();
            if (ready < 0 && !socketInterrupted()) break;
            if (ready <= 0) continue;
            for (const std::string& line : control.takeLines(fds.data())) {
                running = handleStdinLine(line);
                if (!running) break;
            }
            for (std::size_t i = 0; i < broadcasts_.size(); ++i)
                if (fds[firstBroadcast + i].revents & POLLIN) answerBroadcast(broadcasts_[i]);
            for (std::size_t i = 0; i < servers_.size(); ++i)
                servers_[i]->handlePollEntries(&fds[firstEntry[i]]);
        }
        for (Server* server : servers_) server->stopAll();
        return 0;
    }

  private:
    struct Broadcast {
        FileDescriptor fd;
        uint16_t port = 0;
    };

    void openBroadcastSockets() {
        for (uint16_t port : broadcastPorts(servers_)) {
            std::string error;
            FileDescriptor fd = bindUdp("0.0.0.0", port, error);
            if (!fd.valid()) {
                // Another portmapper owns the port; the units still answer calls sent to them.
                std::cerr << "kestrova-sim: broadcast calls are not answered: " << error << "\n";
                continue;
            }
            broadcasts_.push_back({std::move(fd), port});
        }
    }

    void answerBroadcast(const Broadcast& broadcast) {
        uint8_t datagram[1500];
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        const long got = receiveFrom(broadcast.fd.get(), datagram, sizeof datagram,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (got <= 0 || from.sin_family != AF_INET) return;
        const std::span<const uint8_t> call(datagram, static_cast<std::size_t>(got));
        for (Server* server : servers_) server->answerBroadcast(call, from, broadcast.port);
    }

    // "state" and "power-cycle" act on every unit, or on unit N (from 1) when it follows.
    bool handleStdinLine(const std::string& raw) {
        std::string line = raw;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        std::string command = line;
        std::vector<Server*> chosen = servers_;
        const std::size_t blank = line.find(' ');
        if (blank != std::string::npos) {
            command = line.substr(0, blank);
            const std::string number = line.substr(blank + 1);
            const std::size_t unit = number.find_first_not_of("0123456789") == std::string::npos &&
                                             !number.empty() && number.size() < 6
                                         ? std::stoul(number)
                                         : 0;
            if (unit < 1 || unit > servers_.size()) {
                std::cout << "error no such unit: " << number << std::endl;
                return true;
            }
            chosen = {servers_[unit - 1]};
        }
        if (command == "state") {
            for (Server* server : chosen) std::cout << "state " << server->state().dump() << "\n";
            std::cout.flush();
        } else if (command == "power-cycle") {
            for (Server* server : chosen) server->powerCycle();
            std::cout << "power-cycled" << std::endl;
        } else if (command == "quit") {
            return false;
        } else if (!line.empty()) {
            std::cout << "error unknown command: " << line << std::endl;
        }
        return true;
    }

    const std::vector<Server*>& servers_;
    std::vector<Broadcast> broadcasts_;
};

}  // namespace

int runServers(const std::vector<Server*>& servers) {
    return Loop(servers).run();
}

}  // namespace kestrova::sim
