// kestrova-cli identify against the simulator over the project's VISA library.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "support/SimulatorProcess.h"

namespace kestrova::testing {
namespace {

struct CliRun {
    int exitCode = -1;
    nlohmann::json json;
};

// kestrova-cli identify of the simulator's LAN address, or of what `flags` name instead.
CliRun identify(const SimulatorProcess& sim, const std::vector<std::string>& flags) {
    std::vector<std::string> arguments = {"identify"};
    const bool named = std::find(flags.begin(), flags.end(), "--usb") != flags.end();
    if (!named) arguments.insert(arguments.end(), {"--lan", sim.lanAddress()});
    arguments.push_back("--json");
    arguments.insert(arguments.end(), flags.begin(), flags.end());
    const ProgramResult result = runProgram(KESTROVA_CLI, arguments, std::chrono::seconds(60));
    CliRun run;
    run.exitCode = result.status;
    run.json = nlohmann::json::parse(result.out, nullptr, false);
    return run;
}

TEST(IdentifyEndToEnd, TarvikUnitOverHislipAndVxi11) {
    for (const char* transport : {"--hislip", "--vxi11"}) {
        SCOPED_TRACE(transport);
        SimulatorProcess sim(KESTROVA_SIM, {transport, "0", "--revision", "A.03.00"});
        ASSERT_TRUE(sim.ready());
        const CliRun run = identify(sim, {});
        ASSERT_TRUE(run.json.is_object());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.json["connected"], true);
        EXPECT_EQ(run.json["message"], "");
        EXPECT_NE(run.json["manufacturer"].get<std::string>().find("vantrel"), std::string::npos);
        EXPECT_EQ(run.json["model"], "VX2040");
        EXPECT_EQ(run.json["revision"], "A.03.00");  // the running image's, as sent
        EXPECT_EQ(run.json["interfaceName"], "TCPIP0");
    }
}

// The identity query reads 100 bytes of a 140-character reply (a fifth, options field); the
// rest of it must not become the answer to the running-revision query that follows.
TEST(IdentifyEndToEnd, LongIdentityStillGivesTheRunningRevisionOverEveryTransport) {
    for (const char* transport : {"--hislip", "--vxi11", "--socket"}) {
        SCOPED_TRACE(transport);
        SimulatorProcess sim(KESTROVA_SIM,
                             {transport, "0", "--revision", "A.03.00", "--idn-length", "140"});
        ASSERT_TRUE(sim.ready());
        const bool socket = std::string(transport) == "--socket";
        // A SOCKET resource is named whole, as a USB resource or an alias is.
        const CliRun run = socket ? identify(sim, {"--usb", sim.resource()}) : identify(sim, {});
        ASSERT_TRUE(run.json.is_object());
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.json["connected"], true);
        EXPECT_EQ(run.json["model"], "VX2040");
        // As the running-image query sends it, not the lower-cased *idn? field.
        EXPECT_EQ(run.json["revision"], "A.03.00");
    }
}

TEST(IdentifyEndToEnd, DurnelUnitSplitsItsRevision) {
    SimulatorProcess sim(KESTROVA_SIM,
                         {"--hislip", "0", "--family", "durnel", "--update-revision", "B.02.00"});
    ASSERT_TRUE(sim.ready());
    const CliRun run = identify(sim, {"--method", "durnel"});
    ASSERT_TRUE(run.json.is_object());
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.json["model"], "vx2040");
    EXPECT_EQ(run.json["revision"], "a.01.00");
    EXPECT_EQ(run.json["revision2"], "b.02.00");
}

TEST(IdentifyEndToEnd, OtherMakersUnitIsRefusedAfterThreeAttempts) {
    SimulatorProcess sim(KESTROVA_SIM, {"--hislip", "0", "--fault", "other-maker"});
    ASSERT_TRUE(sim.ready());
    const CliRun run = identify(sim, {});
    ASSERT_TRUE(run.json.is_object());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.json["connected"], false);
    const std::string message = run.json["message"];
    EXPECT_EQ(message.rfind("No upgradeable instrument found. Interface TCPIP0, Address " +
                                sim.lanAddress() + ", VISA I/O library.\nI/O library error:  ",
                            0),
              0u)
        << message;
}

}  // namespace
}  // namespace kestrova::testing
