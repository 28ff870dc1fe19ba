#pragma once

#include <vector>

#include "sim/Server.h"

namespace kestrova::sim {

// Serves every unit until SIGINT or SIGTERM (or "quit" on standard input) and returns the
// exit status. The main thread polls every unit's listeners, the test-control lines on
// standard input and the signals. Units whose portmapper serves one port share a socket
// bound to the wildcard address on it (PortmapperDatagrams.h), so that a call broadcast to
// the network reaches them all; each answers from its own address.
int runServers(const std::vector<Server*>& servers);

}  // namespace kestrova::sim
