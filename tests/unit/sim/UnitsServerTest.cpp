// kestrova-sim --units: several units in one process, each on its own loopback address.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "BuiltSimulator.h"
#include "proto/OncRpc.h"
#include "proto/Vxi11.h"
#include "sim/Net.h"

namespace kestrova::sim::testing {
namespace {

namespace rpc = proto::rpc;
namespace xdr = proto::xdr;

sockaddr_in at(const std::string& address, int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
    return sa;
}

// "host" and "port" of a TCPIP0::host::port::SOCKET resource.
std::pair<std::string, int> hostAndPort(const std::string& resource) {
    const auto first = resource.find("::") + 2;
    const auto second = resource.find("::", first);
    return {resource.substr(first, second - first),
            std::stoi(resource.substr(second + 2, resource.find("::", second + 2)))};
}

std::string queryRaw(const std::string& host, int port, const std::string& command) {
    startSockets();
    const SocketHandle fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in sa = at(host, port);
    std::string reply;
    if (fd != kNoSocket && ::connect(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0 &&
        sendSocket(fd, command.data(), command.size()) == static_cast<long>(command.size())) {
        char c;
        pollfd p{fd, POLLIN, 0};
        while (pollSockets(&p, 1, 5000) > 0 && receiveSocket(fd, &c, 1) == 1 && c != '\n')
            reply += c;
    }
    if (fd != kNoSocket) closeSocket(fd);
    return reply;
}

// The portmapper port the units share, as the simulator picked it (--portmapper-port 0) and
// reports it: a port chosen here and handed over could be taken by a test running beside.
int sharedPortmapperPort(BuiltSimulator& sim) {
    const std::string reply = sim.control("state 1");
    if (reply.rfind("state ", 0) != 0) return -1;
    return nlohmann::json::parse(reply.substr(6))["listeners"].value("portmapper", -1);
}

TEST(SimUnits, EachUnitHasItsOwnAddressAndSerial) {
    BuiltSimulator sim({"--units", "3", "--socket", "0"});
    ASSERT_EQ(sim.resources().size(), 3u);
    const char* serials[] = {"SIM0001", "SIM0002", "SIM0003"};
    for (int unit = 0; unit < 3; ++unit) {
        const auto [host, port] = hostAndPort(sim.resources()[unit]);
        EXPECT_EQ(host, "127.0.0." + std::to_string(unit + 1));
        EXPECT_EQ(queryRaw(host, port, "*idn?\n"),
                  std::string("Vantrel Technologies,VX2040,") + serials[unit] + ",A.01.00");
    }
    // One unit's state is its own.
    EXPECT_NE(sim.control("state 2").find("\"serial\":\"SIM0002\""), std::string::npos);
    EXPECT_EQ(sim.control("state 4"), "error no such unit: 4");
}

// Sends a GETPORT call for the VXI-11 core channel to address:port and collects the answers:
// up to five seconds for `wanted` of them, then half a second for one too many. Returns the
// core port each sender gave, by sender address.
std::multimap<std::string, uint32_t> getPortAnswers(const std::string& address, int port,
                                                    std::size_t wanted) {
    std::multimap<std::string, uint32_t> answers;
    startSockets();
    const SocketHandle fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd == kNoSocket) return answers;
    xdr::Writer call;
    rpc::encodeCallHeader(call, {77, rpc::rpcVersion, proto::portmap::program, 2, 3});
    proto::portmap::encode(call, {0x0607AF, 1, proto::portmap::protocolTcp, 0});
    const sockaddr_in to = at(address, port);
    sendTo(fd, call.bytes().data(), call.bytes().size(), reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
    pollfd p{fd, POLLIN, 0};
    while (answers.size() <= wanted &&
           pollSockets(&p, 1, answers.size() < wanted ? 5000 : 500) > 0) {
        uint8_t reply[512];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const long got =
            receiveFrom(fd, reply, sizeof reply, reinterpret_cast<sockaddr*>(&from), &length);
        xdr::Reader r(std::span<const uint8_t>(reply, static_cast<std::size_t>(got > 0 ? got : 0)));
        rpc::ReplyHeader header;
        uint32_t core = 0;
        if (rpc::decodeReplyHeader(r, header) == proto::DecodeStatus::complete &&
            header.xid == 77 && r.getUint32(core)) {
            char text[INET_ADDRSTRLEN] = {};
            ::inet_ntop(AF_INET, &from.sin_addr, text, sizeof text);
            answers.emplace(text, core);
        }
    }
    closeSocket(fd);
    return answers;
}

// Each unit's address and core channel port, from its TCPIP0::127.0.0.N,PORT::inst0::INSTR.
std::multimap<std::string, uint32_t> corePorts(const std::vector<std::string>& resources) {
    std::multimap<std::string, uint32_t> ports;
    for (const std::string& resource : resources) {
        const auto host = resource.substr(8, resource.find(',') - 8);
        ports.emplace(host,
                      static_cast<uint32_t>(std::stoi(resource.substr(resource.find(',') + 1))));
    }
    return ports;
}

std::vector<uint32_t> portsOf(const std::multimap<std::string, uint32_t>& answers) {
    std::vector<uint32_t> ports;
    for (const auto& [address, port] : answers) ports.push_back(port);
    std::sort(ports.begin(), ports.end());
    return ports;
}

// Wine binds a UDP socket meant for 127.0.0.N on 127.0.0.1 and sends from the address its
// route gives, whatever address the sender asks for: there every answer comes from 127.0.0.1.
bool underWine() {
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// An address of the host that no unit listens on stands in for the broadcast address.
TEST(SimUnits, ACallToTheSharedPortmapperPortIsAnsweredByEveryUnitFromItsOwnAddress) {
    if (underWine()) GTEST_SKIP() << "wine sends every answer from 127.0.0.1";
    BuiltSimulator sim({"--units", "3", "--vxi11", "0", "--portmapper-port", "0"});
    ASSERT_EQ(sim.resources().size(), 3u);
    const int port = sharedPortmapperPort(sim);
    ASSERT_GT(port, 0);
    // Every unit serves the port the first one picked.
    for (const char* unit : {"state 2", "state 3"}) {
        EXPECT_EQ(nlohmann::json::parse(sim.control(unit).substr(6))["listeners"]["portmapper"],
                  port)
            << unit;
    }
    EXPECT_EQ(getPortAnswers("127.0.0.200", port, 3), corePorts(sim.resources()));
}

// Which units answer a call on the shared portmapper port, told apart by the core channel port
// each gives (the sender's address is checked above).
struct SharedPortCall {
    const char* name;
    int units;
    const char* to;
    std::vector<int> answering;  // unit numbers from 1
};

void PrintTo(const SharedPortCall& c, std::ostream* out) {
    *out << c.name;
}

class SimUnitsSharedPort : public ::testing::TestWithParam<SharedPortCall> {};

TEST_P(SimUnitsSharedPort, IsAnsweredByTheUnitsItReaches) {
    const SharedPortCall& c = GetParam();
    BuiltSimulator sim(
        {"--units", std::to_string(c.units), "--vxi11", "0", "--portmapper-port", "0"});
    ASSERT_EQ(sim.resources().size(), static_cast<std::size_t>(c.units));
    const int port = sharedPortmapperPort(sim);
    ASSERT_GT(port, 0);
    std::vector<uint32_t> expected;
    for (int unit : c.answering) {
        const auto ports = corePorts({sim.resources()[static_cast<std::size_t>(unit - 1)]});
        expected.push_back(ports.begin()->second);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(portsOf(getPortAnswers(c.to, port, expected.size())), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, SimUnitsSharedPort,
    ::testing::Values(SharedPortCall{"BroadcastToOneUnit", 1, "127.0.0.200", {1}},
                      SharedPortCall{"SentToOneUnit", 1, "127.0.0.1", {1}},
                      SharedPortCall{"SentToTheSecondOfThree", 3, "127.0.0.2", {2}},
                      SharedPortCall{"BroadcastToThree", 3, "127.0.0.200", {1, 2, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova::sim::testing
