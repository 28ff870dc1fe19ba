#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Deadline.h"
#include "net/Socket.h"

namespace vantrelvisa {

// Most hosts one broadcast takes answers from; more are counted, not listed.
inline constexpr size_t kMostBroadcastAnswers = 256;

struct BroadcastAnswers {
    std::vector<std::string> resources;  // "TCPIP0::ADDR::inst0::INSTR", each host once
    std::vector<uint16_t> corePorts;     // for each, the core channel's port it answered
    bool moreAnswered = false;           // further hosts answered after the first 256
};

// Finds VXI-11 servers: a portmapper GETPORT call for the core channel goes over UDP to each
// interface's broadcast address, and every host that answers it with a port is one. Answers
// from addresses outside the networks of those interfaces are ignored (no server on a
// network the call went to sends them). Collects answers until the deadline, whatever comes.
BroadcastAnswers broadcastForVxi11(const Deadline& deadline, uint16_t portmapperPort = 111);

// True when `sender` belongs to one of `networks`.
bool fromOwnNetwork(uint32_t sender, const std::vector<net::Ipv4Network>& networks);

// The GETPORT call with transaction id `xid`, as one UDP datagram.
std::vector<uint8_t> vxi11GetPortCall(uint32_t xid);
// The resource named by a reply from `address` to call `xid`; empty unless the reply is an
// accepted, successful answer to that call with a port other than 0, which goes to
// `corePort` when given.
std::string vxi11ResourceFromReply(std::span<const uint8_t> reply, uint32_t xid,
                                   const std::string& address, uint16_t* corePort = nullptr);

}  // namespace vantrelvisa
