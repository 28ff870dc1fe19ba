/*
 * Builds a portmapper GETPORT call that asks for the VXI-11 core program over TCP, sends it over
 * UDP to each distinct broadcast address of the host's interfaces, and turns each matching reply
 * into a TCPIP0 INSTR resource name. broadcastForVxi11 drives the search: it sends the call, sends
 * it once more after a fifth of the remaining time, and reads datagrams until the deadline. Each
 * datagram passes through fromOwnNetwork and then vxi11ResourceFromReply. One random transaction
 * id ties the replies to this call, and answers past kMostBroadcastAnswers only set moreAnswered.
 */
#include "discovery/Vxi11Broadcast.h"

#include <algorithm>
#include <random>

#include "net/Socket.h"
#include "proto/OncRpc.h"
#include "proto/Vxi11.h"

namespace vantrelvisa {

namespace rpc = kestrova::proto::rpc;
namespace portmap = kestrova::proto::portmap;
namespace vxi11 = kestrova::proto::vxi11;
namespace xdr = kestrova::proto::xdr;

namespace {

// The same datagram goes to each target in turn; the result of each send is not looked at, so the
// loop always reaches every target.
void sendToAll(net::DatagramSocket& socket, const std::vector<uint8_t>& call,
               const std::vector<uint32_t>& targets, uint16_t port) {
    for (const uint32_t target : targets) socket.sendTo(target, port, call);
}

// Two interfaces on the same network share a broadcast address, and keeping each address once
// stops the call from going to that network twice.
std::vector<uint32_t> broadcastAddresses(const std::vector<net::Ipv4Network>& networks) {
    std::vector<uint32_t> out;
    for (const auto& network : networks)
        if (std::find(out.begin(), out.end(), network.broadcast) == out.end())
            out.push_back(network.broadcast);
    return out;
}

}  // namespace

// The header names the portmapper program and GETPORT. The body is the mapping asked for: the
// VXI-11 core program and version over TCP, with port 0 as the field the query leaves open.
std::vector<uint8_t> vxi11GetPortCall(uint32_t xid) {
    xdr::Writer call;
    rpc::encodeCallHeader(call, {xid, rpc::rpcVersion, portmap::program, portmap::version,
                                 static_cast<uint32_t>(portmap::Procedure::getPort)});
    portmap::encode(
        call, portmap::Mapping{vxi11::coreProgram, vxi11::programVersion, portmap::protocolTcp, 0});
    return call.take();
}

// Returns empty on a truncated or malformed header, on a reply to another transaction id, or on a
// call that was denied or failed.
std::string vxi11ResourceFromReply(std::span<const uint8_t> reply, uint32_t xid,
                                   const std::string& address, uint16_t* corePort) {
    xdr::Reader reader(reply);
    rpc::ReplyHeader header;
    if (rpc::decodeReplyHeader(reader, header) != kestrova::proto::DecodeStatus::complete)
        return {};
    if (header.xid != xid || header.replyStat != rpc::ReplyStat::accepted ||
        header.acceptStat != rpc::AcceptStat::success)
        return {};
    uint32_t port = 0;
    // The reply body is one XDR unsigned int. A value of 0 means the portmapper knows no such
    // program, and anything over 65535 is not a TCP port, so both are dropped.
    if (!reader.getUint32(port) || port == 0 || port > 0xFFFF) return {};
    if (corePort) *corePort = static_cast<uint16_t>(port);
    return "TCPIP0::" + address + "::inst0::INSTR";
}

bool fromOwnNetwork(uint32_t sender, const std::vector<net::Ipv4Network>& networks) {
    return std::any_of(networks.begin(), networks.end(),
                       [&](const net::Ipv4Network& network) { return network.holds(sender); });
}

BroadcastAnswers broadcastForVxi11(const Deadline& deadline, uint16_t portmapperPort) {
    BroadcastAnswers answers;
    std::vector<std::string>& found = answers.resources;
    if (!net::startup()) return answers;
    const std::vector<net::Ipv4Network> networks = net::interfaceNetworks();
    const std::vector<uint32_t> targets = broadcastAddresses(networks);
    if (targets.empty()) return answers;
    net::DatagramSocket socket;
    if (!socket.valid()) return answers;

    // With a random xid, replies to another search that uses the same port are unlikely to match
    // this call.
    std::random_device seed;
    const uint32_t xid = seed();
    const std::vector<uint8_t> call = vxi11GetPortCall(xid);
    sendToAll(socket, call, targets, portmapperPort);
    // UDP may lose the call: it goes out once more after a fifth of the search.
    const auto span = std::chrono::milliseconds(deadline.remainingMilliseconds());
    // With 1000 ms left, the resend is due at 200 ms.
    Deadline resend = Deadline::after(span / 5);
    bool resent = false;

    while (!deadline.expired()) {
        // Before the resend, each wait is capped at the resend time so the resend goes out on time
        // even when no datagram arrives; after it, waits run to the deadline.
        const Deadline wait = resent ? deadline : deadline.cappedBy(resend);
        bool ready = false;
        // A failed wait ends the search with whatever has been found so far.
        if (!socket.waitReadable(wait, ready)) break;
        if (!resent && resend.expired()) {
            sendToAll(socket, call, targets, portmapperPort);
            resent = true;
        }
        // A wait that ended on time with nothing to read loops back to check the deadline and the
        // resend.
        if (!ready) continue;
        uint8_t datagram[1500];
        uint32_t sender = 0;
        const size_t got = socket.receiveFrom(datagram, sizeof datagram, sender);
        if (got == 0 || !fromOwnNetwork(sender, networks)) continue;
        uint16_t corePort = 0;
        std::string name = vxi11ResourceFromReply(std::span<const uint8_t>(datagram, got), xid,
                                                  net::ipv4Text(sender), &corePort);
        // A host that answers both the call and its resend names the same resource twice; the
        // second answer is skipped.
        if (name.empty() || std::find(found.begin(), found.end(), name) != found.end()) continue;
        // Past the bound the search goes on to its deadline only to drain the socket.
        if (found.size() < kMostBroadcastAnswers) {
            found.push_back(std::move(name));
            // corePorts stays parallel to resources, so corePorts[i] is the port that resources[i]
            // answered with.
            answers.corePorts.push_back(corePort);
        } else {
            answers.moreAnswered = true;
        }
    }
    return answers;
}

}  // namespace vantrelvisa
