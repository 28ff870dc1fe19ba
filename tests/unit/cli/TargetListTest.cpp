/*
 * Checks parseTargetLine, which turns one target line into the child run's options and keeps the
 * line itself as the target's name. Also checks readTargetList, which reads a target file into its
 * usable lines. TCPIP and GPIB resource strings split into a --lan or --gpib value plus --board,
 * with the board taken from the digits after the interface type, or 0 when there are none. Every
 * other accepted form travels whole through --usb.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli/TargetList.h"

namespace kestrova::cli {
namespace {

using Arguments = std::vector<std::string>;

TEST(TargetList, EachLineBecomesTheOptionsOfASingleRun) {
    const struct {
        std::string line;
        Arguments arguments;
    } cases[] = {
        {"TCPIP0::10.0.0.5::hislip0::INSTR", {"--lan", "10.0.0.5::hislip0", "--board", "0"}},
        {"tcpip3::bench-7::inst0::instr", {"--lan", "bench-7::inst0", "--board", "3"}},
        {"TCPIP::host::INSTR", {"--lan", "host", "--board", "0"}},
        {"GPIB1::22::INSTR", {"--gpib", "22", "--board", "1"}},
        {"GPIB0::7", {"--gpib", "7", "--board", "0"}},
        // A socket resource keeps its own form: it is opened by its whole name.
        {"TCPIP0::10.0.0.5::5025::SOCKET", {"--usb", "TCPIP0::10.0.0.5::5025::SOCKET"}},
        {"TCPIP0::instrhost::5025::SOCKET", {"--usb", "TCPIP0::instrhost::5025::SOCKET"}},
        {"USB0::0x1234::0x0001::SIM0001::INSTR", {"--usb", "USB0::0x1234::0x0001::SIM0001::INSTR"}},
        {"rack-left", {"--usb", "rack-left"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        FleetTarget target;
        std::string error;
        ASSERT_TRUE(parseTargetLine(c.line, target, error)) << error;
        EXPECT_EQ(target.name, c.line);
        EXPECT_EQ(target.arguments, c.arguments);
    }
}

// A line must never become an option of the child's command line, nor an address out of range,
// nor lose its ::INSTR into an empty host.
TEST(TargetList, LinesThatAreNoTargetAreRefused) {
    // Lines starting with a dash are refused so they never reach the child as options. The rest
    // carry an address or board out of range, or a missing or empty host.
    for (const std::string line :
         {"--yes", "-x", "GPIB0::31::INSTR", "GPIB0::abc::INSTR", "GPIB100::5::INSTR",
          "TCPIP26::host::INSTR", "TCPIP0::INSTR", "TCPIP0::::INSTR"}) {
        SCOPED_TRACE(line);
        FleetTarget target;
        std::string error;
        EXPECT_FALSE(parseTargetLine(line, target, error));
        // A refusal must always come with a message.
        EXPECT_FALSE(error.empty());
    }
}

TEST(TargetList, BlankLinesCommentsAndSpacesAreSkipped) {
    const std::string path = "/tmp/kestrova-target-list-" + std::to_string(getpid());
    // The file mixes a comment, an empty line, a target padded with spaces and a CR, and a
    // tab-only line; only the two targets survive, trimmed.
    std::ofstream(path) << "# rack A\n\n  TCPIP0::a::INSTR  \r\n\t\nalias-b\n";
    std::vector<std::string> lines;
    std::string error;
    ASSERT_TRUE(readTargetList(path, lines, error)) << error;
    EXPECT_EQ(lines, (std::vector<std::string>{"TCPIP0::a::INSTR", "alias-b"}));
    std::remove(path.c_str());
    lines.clear();
    // A file that cannot be opened makes readTargetList return false.
    EXPECT_FALSE(readTargetList("/nonexistent/targets", lines, error));
}

}  // namespace
}  // namespace kestrova::cli
