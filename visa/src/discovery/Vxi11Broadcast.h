#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Deadline.h"

namespace vantrelvisa {

// Finds VXI-11 servers: a portmapper GETPORT call for the core channel goes over UDP to each
// broadcast address, and every host that answers it with a port is one. Collects answers
// until the deadline; the result holds "TCPIP0::ADDR::inst0::INSTR" names, each once.
std::vector<std::string> broadcastForVxi11(const Deadline& deadline, uint16_t portmapperPort = 111);

// The GETPORT call with transaction id `xid`, as one UDP datagram.
std::vector<uint8_t> vxi11GetPortCall(uint32_t xid);
// The resource named by a reply from `address` to call `xid`; empty unless the reply is an
// accepted, successful answer to that call with a port other than 0.
std::string vxi11ResourceFromReply(std::span<const uint8_t> reply, uint32_t xid,
                                   const std::string& address);

}  // namespace vantrelvisa
