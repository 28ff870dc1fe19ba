/*
 * Runs every unit from the main thread until "quit" or a failed poll. Each pass rebuilds one
 * pollfd array: standard input first, then the shared portmapper datagram sockets, then each
 * unit's own entries. The start index of each block is recorded, so every owner reads poll's
 * answers from its own slice. The run returns 1 when the datagram sockets cannot be opened and 0
 * otherwise, after stopping every unit.
 */
#include "sim/ServerLoop.h"

#include <iostream>

#include "sim/ControlInput.h"
#include "sim/PortmapperDatagrams.h"

namespace kestrova::sim {
namespace {

class Loop {
  public:
    explicit Loop(const std::vector<Server*>& servers) : servers_(servers), datagrams_(servers) {}

    int run() {
        ControlInput control;
        std::string error;
        if (!datagrams_.open(error)) {
            std::cerr << "kestrova-sim: " << error << "\n";
            // Stops each unit so its threads are joined before the failure status is returned.
            for (Server* server : servers_) server->stopAll();
            return 1;
        }

        // The ready lines go out only once the shared datagram sockets are open, so a reader that
        // waits for them can start calling the units.
        for (Server* server : servers_)
            for (const std::string& resource : server->resources())
                std::cout << "ready " << resource << "\n";
        // Standard output may be a pipe, where it is buffered, so the ready lines are flushed at
        // once.
        std::cout.flush();

        bool running = true;
        while (running) {
            // Rebuilt every pass so the offsets in firstEntry always match what each
            // addPollEntries added this time.
            std::vector<pollfd> fds;
            control.addPollEntries(fds);
            const std::size_t firstDatagram = fds.size();
            datagrams_.addPollEntries(fds);
            std::vector<std::size_t> firstEntry;
            for (Server* server : servers_) {
                firstEntry.push_back(fds.size());
                server->addPollEntries(fds);
            }
            // The 250 ms limit lets reapFinished run several times a second even when nothing
            // arrives.
            const int ready = pollSockets(fds.data(), fds.size(), 250);
            for (Server* server : servers_) server->reapFinished();
            // An interrupted poll is retried; any other error ends the loop. A timeout (0) also
            // retries.
            if (ready < 0 && !socketInterrupted()) break;
            if (ready <= 0) continue;
            for (const std::string& line : control.takeLines(fds.data())) {
                // After "quit", the remaining lines are skipped, but this pass still serves the
                // datagrams and units before the loop ends.
                running = handleStdinLine(line);
                if (!running) break;
            }
            datagrams_.handlePollEntries(&fds[firstDatagram]);
            for (std::size_t i = 0; i < servers_.size(); ++i)
                servers_[i]->handlePollEntries(&fds[firstEntry[i]]);
        }
        for (Server* server : servers_) server->stopAll();
        return 0;
    }

  private:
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
            // The unit number is accepted only as 1 to 5 decimal digits, which keeps stoul in
            // range. Anything else becomes 0 and is refused below. For "state 2", unit is 2 and
            // chosen is servers_[1].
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
            // An empty line is ignored; any other unknown command echoes the whole line.
            std::cout << "error unknown command: " << line << std::endl;
        }
        return true;
    }

    // Holds the caller's vector by reference, so the vector must outlive the Loop; runServers
    // keeps it alive for the whole run.
    const std::vector<Server*>& servers_;
    PortmapperDatagrams datagrams_;
};

}  // namespace

int runServers(const std::vector<Server*>& servers) {
    return Loop(servers).run();
}

}  // namespace kestrova::sim
