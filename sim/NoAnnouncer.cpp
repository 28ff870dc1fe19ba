#include <iostream>

#include "sim/Announcer.h"

namespace kestrova::sim {

// Windows has no Avahi daemon: the units are served all the same, unannounced.
Announcer::~Announcer() = default;

void Announcer::announce(Server&, const std::string&, const std::string&) {
    static bool told = false;
    if (!told) std::cerr << "kestrova-sim: --announce is not available on Windows\n";
    told = true;
}

void Announcer::spawn(const std::vector<std::string>&) {}

}  // namespace kestrova::sim
