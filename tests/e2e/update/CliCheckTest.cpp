#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "support/SimulatorProcess.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

std::string sample(const std::string& name) {
    return std::string(KESTROVA_SAMPLES) + "/" + name;
}

// Commands that change a unit, as the simulator logs them.
const char* const kUpdateCommands[] = {":diag:upd:reb", ":diag:upd:start?", ":diag:update:block?",
                                       ":diag:upd:end?", ":diag:reboot"};

struct CheckCase {
    const char* name;
    const char* file;
    std::vector<std::string> simArguments;
    std::vector<std::string> flags;
    int exitCode;
    const char* fileIs;
    const char* reason;
};

TEST(CliCheck, ReportsAsAnUpdateWouldJudgeAndSendsNoUpdateCommand) {
    const std::string older =
        "The firmware file version A.02.00 is of an earlier version than the unit's version of "
        "A.09.00.  Press Cancel to abort the upgrade and Ok to continue.";
    const CheckCase cases[] = {
        {"newer tarvik", "tarvik-instrument.xs", {}, {}, 0, "newer", ""},
        {"same revision", "tarvik-instrument.xs", {"--revision", "A.02.00"}, {}, 0, "same", ""},
        {"older refused",
         "tarvik-instrument.xs",
         {"--revision", "A.09.00"},
         {},
         1,
         "older",
         "The firmware update is canceled"},
        {"older allowed",
         "tarvik-instrument.xs",
         {"--revision", "A.09.00"},
         {"--allow-older"},
         0,
         "older",
         ""},
        {"unsupported model",
         "tarvik-instrument.xs",
         {"--model", "VX9999"},
         {},
         1,
         "newer",
         "The firmware file does not support model VX9999."},
        {"durnel instrument image",
         "durnel-instrument.xs",
         {"--family", "durnel"},
         {},
         0,
         "newer",
         ""},
        {"durnel ram-based", "durnel-rambased.xs", {"--family", "durnel"}, {}, 0, "newer", ""},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TemporaryFolder folder("kestrova-check");
        const std::string log = (folder / "log").string();
        std::vector<std::string> simArguments = c.simArguments;
        simArguments.insert(simArguments.end(), {"--hislip", "0", "--log", log});
        SimulatorProcess sim(KESTROVA_SIM, simArguments);
        ASSERT_TRUE(sim.ready());
        std::vector<std::string> arguments = {"check", sample(c.file), "--lan", sim.lanAddress(),
                                              "--json"};
        arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
        CliProcess cli(arguments);
        EXPECT_EQ(cli.wait(), c.exitCode) << cli.err();
        const nlohmann::json report = cli.json();
        ASSERT_TRUE(report.is_object()) << cli.out();
        EXPECT_EQ(report["compatible"], c.exitCode == 0);
        EXPECT_EQ(report["connected"], true);
        EXPECT_EQ(report["fileIs"], c.fileIs);
        EXPECT_EQ(report["reason"], c.reason);
        EXPECT_EQ(report["unit"]["serial"], "SIM0001");
        EXPECT_EQ(report["olderWarning"],
                  std::string(c.fileIs) == "older" ? nlohmann::json(older) : nlohmann::json());

        const std::string commands = fileText(log);
        EXPECT_NE(commands.find("*idn?"), std::string::npos);
        for (const char* command : kUpdateCommands) {
            EXPECT_EQ(commands.find(command), std::string::npos) << command;
        }
        // It only reads: the unit's error queue is left as it is.
        EXPECT_EQ(commands.find("syst:err?"), std::string::npos);
    }
}

TEST(CliCheck, ExitStatuses) {
    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
    };
    const Case cases[] = {
        // Nothing listens on port 1: not reachable.
        {{"check", sample("tarvik-instrument.xs"), "--lan", "127.0.0.1::hislip0,1"}, 1},
        {{"check", "/nonexistent/fw.xs", "--gpib", "5"}, 66},  // as inspect and update
        {{"check", std::string(KESTROVA_FIRMWARE_FIXTURES) + "/utilityrev-newer.xs", "--gpib", "5"},
         2},
        {{"check", sample("tarvik-instrument.xs")}, 64},
        {{"check", sample("tarvik-instrument.xs"), "--lan", ""}, 64},
    };
    for (const Case& c : cases) {
        CliProcess cli(c.arguments);
        EXPECT_EQ(cli.wait(), c.exitCode) << c.arguments[1] << "\n" << cli.err();
    }
}

}  // namespace
}  // namespace kestrova::testing
