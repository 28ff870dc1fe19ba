/*
 * Runs kestrova-cli check, identify and update against simulator processes. It reads the CLI's
 * exit status, its JSON report, its trace file and its terminal output, and the command log the
 * simulator writes through --log. The tests expect check to judge a firmware file as an update
 * would (newer, same, older, supported model) while sending only read queries. They expect every
 * printed resource name form to work, an unparsable name to fail with 64 before any connection,
 * and a long wait to be named on a terminal. Each test starts its own simulators and temporary
 * folders.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "support/SimulatorProcess.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

// Path of a sample firmware file in the KESTROVA_SAMPLES folder.
std::string sample(const std::string& name) {
    return std::string(KESTROVA_SAMPLES) + "/" + name;
}

// Commands that change a unit, as the simulator logs them.
const char* const kUpdateCommands[] = {":diag:upd:reb", ":diag:upd:start?", ":diag:update:block?",
                                       ":diag:upd:end?", ":diag:reboot"};

// One check scenario. simArguments go before the transport arguments, flags after the check
// command, and exitCode, fileIs and reason are the expected status, version judgement and refusal
// text (empty when compatible).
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
    // The exact warning for the older cases: the file is A.02.00 and the simulator is started at
    // A.09.00. The text keeps its double space.
    const std::string older =
        "The firmware file version A.02.00 is of an earlier version than the unit's version of "
        "A.09.00.  Press Cancel to abort the upgrade and Ok to continue.";
    // For example, "older refused" runs the unit at A.09.00 against the A.02.00 file and must exit
    // 1 with the cancel reason. With --allow-older the same pair exits 0, still judged "older" and
    // still warned. An unsupported model is judged "newer" yet refused.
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
        // A fresh folder per case keeps each simulator's log separate, so the command checks see
        // only this case's traffic.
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
        // `compatible` must be true exactly when the exit status is 0.
        EXPECT_EQ(report["compatible"], c.exitCode == 0);
        EXPECT_EQ(report["connected"], true);
        EXPECT_EQ(report["fileIs"], c.fileIs);
        EXPECT_EQ(report["reason"], c.reason);
        EXPECT_EQ(report["unit"]["serial"], "SIM0001");
        EXPECT_EQ(report["olderWarning"],
                  std::string(c.fileIs) == "older" ? nlohmann::json(older) : nlohmann::json());

        const std::string commands = fileText(log);
        // The log must show the identity query, which proves the check reached the unit, while
        // none of the commands that change a unit may appear.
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
    // Expected statuses: 1 for an unreachable unit, 66 for a missing file, 2 for the
    // utilityrev-newer fixture, and 64 for no target or an empty --lan.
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
        // The message names the file argument so a failing case can be told apart.
        EXPECT_EQ(cli.wait(), c.exitCode) << c.arguments[1] << "\n" << cli.err();
    }
}

// The names `discover` and the simulator print are taken as they stand, by --resource and by
// --lan, also for a raw socket; identify takes them too.
TEST(CliCheck, TakesEveryResourceNameAsItIsPrinted) {
    SimulatorProcess sim(KESTROVA_SIM, {"--hislip", "0", "--vxi11", "0", "--socket", "0"}, 3);
    ASSERT_TRUE(sim.ready());
    // Each name is the simulator's printed resource that the given text selects. An empty result
    // means none matched, and the next assertion stops the test then.
    const std::string hislip = sim.resource("hislip");
    const std::string vxi11 = sim.resource("inst0");
    const std::string socket = sim.resource("SOCKET");
    ASSERT_FALSE(hislip.empty() || vxi11.empty() || socket.empty());
    // Each of the three names is given once by --resource and once by --lan, six runs in all.
    const std::vector<std::vector<std::string>> namings = {
        {"--resource", hislip}, {"--lan", hislip},      {"--resource", vxi11},
        {"--lan", vxi11},       {"--resource", socket}, {"--lan", socket},
    };
    for (const auto& naming : namings) {
        SCOPED_TRACE(naming[0] + " " + naming[1]);
        std::vector<std::string> arguments = {"check", sample("tarvik-instrument.xs"), "--json"};
        arguments.insert(arguments.end(), naming.begin(), naming.end());
        CliProcess check(arguments);
        EXPECT_EQ(check.wait(), 0) << check.err();
        EXPECT_EQ(check.json()["unit"]["serial"], "SIM0001") << check.out();

        // identify gets the same naming, with no firmware file.
        std::vector<std::string> identify = {"identify", "--json"};
        identify.insert(identify.end(), naming.begin(), naming.end());
        CliProcess id(identify);
        EXPECT_EQ(id.wait(), 0) << id.err();
        EXPECT_EQ(id.json()["model"], "VX2040") << id.out();
    }
    // Repeated, a fleet: each name is its own target, reported by that name.
    CliProcess fleet({"check", sample("tarvik-instrument.xs"), "--resource", hislip, "--resource",
                      socket, "--json"});
    EXPECT_EQ(fleet.wait(), 0) << fleet.err();
    const nlohmann::json report = fleet.json();
    ASSERT_TRUE(report.is_object()) << fleet.out();
    // Both targets succeed and are reported in the order given, each under its name exactly as
    // typed.
    EXPECT_EQ(report["totals"]["succeeded"], 2);
    EXPECT_EQ(report["targets"][0]["target"], hislip);
    EXPECT_EQ(report["targets"][1]["target"], socket);
}

// A name the library could never parse is a usage error before any connection attempt, and
// the message names the wrong part; nothing reaches the unit.
TEST(CliCheck, AResourceNameThatCannotBeParsedFailsAtOnce) {
    const TemporaryFolder folder("kestrova-check-name");
    const std::string log = (folder / "log").string();
    SimulatorProcess sim(KESTROVA_SIM, {"--hislip", "0", "--log", log});
    ASSERT_TRUE(sim.ready());
    // The real port is used, so the only fault in each name is the "x" before it; a port of 4880
    // would read "hislip0,x4880".
    const std::string port = std::to_string(sim.port("hislip"));
    const struct {
        std::vector<std::string> naming;
        const char* part;
    } cases[] = {
        {{"--resource", "TCPIP0::127.0.0.1::hislip0,x" + port + "::INSTR"}, "HiSLIP port"},
        {{"--lan", "TCPIP0::127.0.0.1::hislip0,x" + port + "::INSTR"}, "HiSLIP port"},
        {{"--lan", "127.0.0.1::hislip0,x" + port}, "HiSLIP port"},
        {{"--resource", "TPCIP0::127.0.0.1::INSTR"}, "interface type \"TPCIP0\""},
        {{"--usb", "USB0::0x1234::0x0001::INSTR"}, "VENDOR::PRODUCT::SERIAL"},
    };
    for (const char* verb : {"check", "update", "identify"}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(verb) + " " + c.naming[1]);
            std::vector<std::string> arguments = {verb};
            if (std::string(verb) != "identify")
                arguments.push_back(sample("tarvik-instrument.xs"));
            arguments.insert(arguments.end(), c.naming.begin(), c.naming.end());
            // --yes and --no-history are added for every verb, then cut off again for check and
            // identify, so only update receives them.
            arguments.insert(arguments.end(), {"--yes", "--no-history"});
            if (std::string(verb) != "update") arguments.resize(arguments.size() - 2);
            CliProcess cli(arguments);
            EXPECT_EQ(cli.wait(), 64) << cli.err();
            EXPECT_NE(cli.err().find(c.part), std::string::npos) << cli.err();
        }
    }
    // No identity query in the log means no case reached the unit at all.
    EXPECT_EQ(fileText(log).find("*idn?"), std::string::npos);
}

// --trace writes one line per VISA call the engine makes: the session's resource, the status
// and the bytes, with an update's image blocks kept to their header and size.
TEST(CliCheck, TraceShowsEveryVisaCallOfIdentifyCheckAndUpdate) {
    SimulatorProcess sim(KESTROVA_SIM, {"--hislip", "0"});
    ASSERT_TRUE(sim.ready());
    const TemporaryFolder folder("kestrova-trace");
    const std::string resource = sim.resource();
    // The update runs with --no-reboot, so the same simulator stays up for the later checks.
    for (const auto& run : {std::vector<std::string>{"identify"},
                            std::vector<std::string>{"check", sample("tarvik-instrument.xs")},
                            std::vector<std::string>{"update", sample("tarvik-instrument.xs"),
                                                     "--yes", "--no-history", "--no-reboot"}}) {
        SCOPED_TRACE(run[0]);
        const std::string trace = (folder / (run[0] + ".trace")).string();
        std::vector<std::string> arguments = run;
        arguments.insert(arguments.end(), {"--resource", resource, "--trace", trace});
        CliProcess cli(arguments);
        EXPECT_EQ(cli.wait(), 0) << cli.err();
        const std::string text = fileText(trace);
        // The trace opens with a header line starting "# kestrova-cli ".
        EXPECT_EQ(text.rfind("# kestrova-cli ", 0), 0u) << text;
        EXPECT_NE(text.find(" viOpen s"), std::string::npos) << text;
        EXPECT_NE(text.find("\"" + resource + "\""), std::string::npos) << text;
        EXPECT_NE(text.find("viWrite s"), std::string::npos) << text;
        // The write of "*idn?\n" is 6 bytes and must be traced with status 0x00000000, VI_SUCCESS,
        // on the session's resource.
        EXPECT_NE(text.find(" " + resource + " -> 0x00000000 VI_SUCCESS 6 bytes \"*idn?\\n\""),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("Vantrel Technologies,VX2040,SIM0001"), std::string::npos) << text;
        EXPECT_NE(text.find(" viClose s"), std::string::npos) << text;
        if (run[0] == "update") {
            // An update's image blocks appear only as "<block of " summaries, never as the records
            // themselves.
            EXPECT_NE(text.find("<block of "), std::string::npos) << text;
            EXPECT_EQ(text.find("S3"), std::string::npos) << "image records in the trace";
        }
    }
    CliProcess unwritable({"identify", "--resource", resource, "--trace",
                           (folder / "no-such-folder" / "t").string()});
    // 73 is the sysexits status for an output file that cannot be created, here a trace in a
    // folder that does not exist.
    EXPECT_EQ(unwritable.wait(), 73);
    EXPECT_NE(unwritable.err().find("cannot write the trace"), std::string::npos);
}

// A unit slow to answer does not look like a hang: on a terminal, after 2 s the wait is named
// with its question, the attempt and the time left. (A durnel unit never answers tarvik's
// running-image question, so the check waits out the 20 s timeout.)
TEST(CliCheck, ALongWaitOnATerminalSaysWhatItWaitsFor) {
#ifdef _WIN32
    GTEST_SKIP() << "the test's terminal is a POSIX pseudo-terminal";
#else
    SimulatorProcess sim(KESTROVA_SIM, {"--hislip", "0", "--family", "durnel"});
    ASSERT_TRUE(sim.ready());
    // The notice is looked for in out(), which in this mode holds what the terminal showed.
    CliProcess cli({"check", sample("tarvik-instrument.xs"), "--resource", sim.resource()},
                   CliProcess::Output::TerminalWithErrors);
    // The exit status is not judged; only the screen matters.
    cli.wait();
    const std::string screen = cli.out();
    const std::string notice = "kestrova-cli: waiting for " + sim.resource() +
                               " to answer \":diag:upd:rev? 0\" (attempt 1, ";
    const std::size_t at = screen.find(notice);
    ASSERT_NE(at, std::string::npos) << screen;
    // The time left counts down from the 20 s timeout, less the 2 s already waited.
    const int left = std::atoi(screen.c_str() + at + notice.size());
    EXPECT_GT(left, 0) << screen;
    EXPECT_LE(left, 18) << screen;
    // The seven characters before the closing parenthesis must be " s left".
    EXPECT_EQ(screen.compare(screen.find(')', at) - 7, 7, " s left"), 0) << screen;
#endif
}

}  // namespace
}  // namespace kestrova::testing
