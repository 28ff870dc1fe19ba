// The program's own path without fakes: kestrova-cli loads libvantrelvisa.so from its own
// folder and identifies kestrova-sim over each LAN transport.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "support/SimulatorProcess.h"

namespace vantrelvisa {
namespace {

using kestrova::testing::runProgram;
using kestrova::testing::SimulatorProcess;

struct IdentifyCase {
    const char* name;
    const char* part;  // the resource the simulator printed
    std::vector<std::string> (*arguments)(const std::string& resource);
};

class CliIdentify : public testing::TestWithParam<IdentifyCase> {};

TEST_P(CliIdentify, ReachesTheSimulator) {
    SimulatorProcess sim(KESTROVA_SIM_PATH, {"--hislip", "0", "--vxi11", "0", "--socket", "0"}, 3);
    std::string resource = sim.resource(GetParam().part);
    ASSERT_FALSE(resource.empty());
    std::vector<std::string> arguments = {"identify", "--json"};
    for (const auto& argument : GetParam().arguments(resource)) arguments.push_back(argument);
    const auto result = runProgram(KESTROVA_CLI_PATH, arguments, std::chrono::seconds(60));
    const std::string output = result.out + result.err;
    EXPECT_EQ(result.status, 0) << output;
    EXPECT_NE(output.find("\"connected\":true"), std::string::npos) << output;
    EXPECT_NE(output.find("\"model\":\"VX2040\""), std::string::npos) << output;
    EXPECT_NE(output.find("\"revision\":\"A.01.00\""), std::string::npos) << output;
}

// "TCPIP0::HOST_PART::DEVICE::INSTR" -> what the LAN field holds.
std::string between(const std::string& text, const std::string& from, const std::string& to) {
    size_t start = text.find(from) + from.size();
    return text.substr(start, text.find(to, start) - start);
}

INSTANTIATE_TEST_SUITE_P(
    Lan, CliIdentify,
    testing::Values(
        // --lan "127.0.0.1::hislip0,PORT": the interface TCPIP0 makes TCPIP0::...::INSTR.
        IdentifyCase{
            "hislip", "hislip",
            [](const std::string& r) {
                return std::vector<std::string>{"--lan", between(r, "TCPIP0::", "::INSTR")};
            }},
        // --lan "127.0.0.1,PORT": VXI-11 on the simulator's core port.
        IdentifyCase{
            "vxi11", "inst0",
            [](const std::string& r) {
                return std::vector<std::string>{"--lan", between(r, "TCPIP0::", "::inst0")};
            }},
        // The USB field passes a whole resource string on unchanged.
        IdentifyCase{"socket", "SOCKET",
                     [](const std::string& r) {
                         return std::vector<std::string>{"--usb", r};
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// A host that cannot be reached is reported with what was tried (the transport's step, the
// host and port) and how it ended, not with a bare status text.
TEST(CliUnreachable, NamesTheStepTheHostAndThePort) {
    // Resources on ports nobody listens on any more.
    std::vector<std::string> closed;
    std::vector<std::string> port;
    {
        SimulatorProcess sim(KESTROVA_SIM_PATH, {"--hislip", "0", "--vxi11", "0", "--socket", "0"},
                             3);
        for (const char* part : {"hislip", "inst0", "SOCKET"}) {
            closed.push_back(sim.resource(part));
            port.push_back(std::to_string(sim.port(part)));
        }
    }
    const struct {
        std::string resource;
        std::string expected;
    } cases[] = {
        {closed[0], "VI_ERROR_RSRC_NFOUND: HiSLIP (port " + port[0] +
                        ") synchronous channel: TCP connect to 127.0.0.1 port " + port[0] +
                        ": refused or unreachable"},
        {closed[1], "VI_ERROR_RSRC_NFOUND: VXI-11 core channel (port " + port[1] +
                        "): TCP connect to 127.0.0.1 port " + port[1] + ": refused or unreachable"},
        {closed[2], "VI_ERROR_RSRC_NFOUND: TCP connect to 127.0.0.1 port " + port[2] +
                        ": refused or unreachable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resource);
        const auto result = runProgram(KESTROVA_CLI_PATH, {"identify", "--resource", c.resource},
                                       std::chrono::seconds(60));
        const std::string output = result.out + result.err;
        EXPECT_EQ(result.status, 1) << output;
        EXPECT_NE(output.find("I/O library error:  " + c.expected), std::string::npos) << output;
    }
}

}  // namespace
}  // namespace vantrelvisa
