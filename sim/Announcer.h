#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "sim/Server.h"

namespace kestrova::sim {

// Publishes each unit through the Avahi daemon: a host name of its own ("vx2040-sim0001.local")
// for its address, and a DNS-SD service for each listener (_hislip._tcp, _scpi-raw._tcp, and
// _vxi-11._tcp when its portmapper is on port 111). Each record is held by one avahi-publish
// process; the daemon withdraws it when that process ends, which it does with the simulator
// (killed by the destructor, or by the kernel's parent-death signal). The tool is used rather
// than the client library so that the simulator keeps no D-Bus state of its own; without a
// daemon each avahi-publish says so on standard error and ends, and the units are served
// all the same.
class Announcer {
  public:
    Announcer() = default;
    ~Announcer();
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    // Starts the publishers for `server`, whose unit has the model and serial given. Call
    // before any connection thread exists.
    void announce(Server& server, const std::string& model, const std::string& serial);

  private:
    void spawn(const std::vector<std::string>& arguments);
    std::vector<pid_t> children_;
};

}  // namespace kestrova::sim
