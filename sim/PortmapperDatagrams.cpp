/*
 * Puts one poll entry per bound port, in ports_ order, so handlePollEntries reads the answers for
 * them at the same indices.
 */
#include "sim/PortmapperDatagrams.h"

namespace kestrova::sim {

void PortmapperDatagrams::addPollEntries(std::vector<pollfd>& fds) const {
    for (const Port& port : ports_) fds.push_back({port.fd.get(), POLLIN, 0});
}

void PortmapperDatagrams::handlePollEntries(const pollfd* entries) {
    for (std::size_t i = 0; i < ports_.size(); ++i)
        if (entries[i].revents & POLLIN) answer(ports_[i]);
}

}  // namespace kestrova::sim
