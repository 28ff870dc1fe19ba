// kestrova-sim --units: several units in one process, each on its own loopback address.
#include <gtest/gtest.h>

#include <map>
#include <string>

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

int freeUdpPort() {
    startSockets();
    const SocketHandle fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa = at("127.0.0.1", 0);
    ::bind(fd, reinterpret_cast<const sockaddr*>(&sa), sizeof sa);
    socklen_t length = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &length);
    closeSocket(fd);
    return ntohs(sa.sin_port);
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

TEST(SimUnits, ACallToTheSharedPortmapperPortIsAnsweredByEveryUnitFromItsOwnAddress) {
#ifdef _WIN32
    GTEST_SKIP() << "on Windows the units cannot share one portmapper port: with exclusive "
                    "address use the second unit's bind fails (address in use)";
#endif
    const int port = freeUdpPort();
    BuiltSimulator sim({"--units", "3", "--vxi11", "0", "--portmapper-port", std::to_string(port)});
    ASSERT_EQ(sim.resources().size(), 3u);
    // An address of the host that no unit listens on stands in for the broadcast address.
    const SocketHandle fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_NE(fd, kNoSocket);
    xdr::Writer call;
    rpc::encodeCallHeader(call, {77, rpc::rpcVersion, proto::portmap::program, 2, 3});
    proto::portmap::encode(call, {0x0607AF, 1, proto::portmap::protocolTcp, 0});
    const sockaddr_in to = at("127.0.0.200", port);
    sendTo(fd, call.bytes().data(), call.bytes().size(), reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
    std::map<std::string, uint32_t> answers;
    pollfd p{fd, POLLIN, 0};
    while (answers.size() < 3 && pollSockets(&p, 1, 5000) > 0) {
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
            answers[text] = core;
        }
    }
    closeSocket(fd);
    std::map<std::string, uint32_t> expected;
    for (const std::string& resource : sim.resources()) {
        // TCPIP0::127.0.0.N,PORT::inst0::INSTR
        const auto host = resource.substr(8, resource.find(',') - 8);
        expected[host] = static_cast<uint32_t>(std::stoi(resource.substr(resource.find(',') + 1)));
    }
    EXPECT_EQ(answers, expected);
}

}  // namespace
}  // namespace kestrova::sim::testing
