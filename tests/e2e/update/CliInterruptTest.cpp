#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <chrono>
#include <string>
#include <thread>

#include "CliProcess.h"
#include "support/SimulatorProcess.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCanceled = "The firmware update is canceled";
constexpr const char* kInterrupted =
    "The firmware update was interrupted.  Please cycle power on the unit and try again.";

std::string sample(const std::string& name) {
    return std::string(KESTROVA_SAMPLES) + "/" + name;
}

// A durnel unit whose loader reboot takes 3 s: an update of an instrument image is held
// there, after its first update command (":diag:upd:reb") and before its first block.
class HeldAfterTheLoaderRequest {
  public:
    HeldAfterTheLoaderRequest()
        : sim_(KESTROVA_SIM, {"--family", "durnel", "--reboot-seconds", "3", "--hislip", "0",
                              "--log", (folder_ / "log").string()}) {}

    bool ready() const { return sim_.ready(); }
    std::vector<std::string> updateArguments() const {
        return {"update", sample("durnel-instrument.xs"), "--lan", sim_.lanAddress(), "--yes",
                "--json"};
    }
    // Waits until the unit is rebooting into its loader.
    bool held() const { return waitForFileText(folder_ / "log", ":diag:upd:reb", 30s); }
    std::string log() const { return fileText(folder_ / "log"); }

  private:
    TemporaryFolder folder_{"kestrova-interrupt"};
    SimulatorProcess sim_;
};

TEST(CliInterrupt, OneInterruptDuringTheUpdateOnlyWarns) {
    if (const char* reason = interruptUnavailable()) GTEST_SKIP() << reason;
    HeldAfterTheLoaderRequest unit;
    ASSERT_TRUE(unit.ready());
    CliProcess cli(unit.updateArguments());
    ASSERT_TRUE(unit.held());
    ASSERT_TRUE(cli.interrupt());
    EXPECT_EQ(cli.wait(), 0) << cli.err();
    EXPECT_EQ(cli.json()["result"], "The firmware update was successful.");
    EXPECT_EQ(cli.json()["interrupted"], false);
    EXPECT_NE(cli.err().find("the unit is being updated"), std::string::npos) << cli.err();
    EXPECT_NE(cli.err().find("Interrupt again within 5 seconds to abort anyway"),
              std::string::npos);
}

// Two interrupts; on POSIX also SIGTERM then SIGINT.
TEST(CliInterrupt, SecondInterruptAbortsBeforeTheNextBlock) {
    if (const char* reason = interruptUnavailable()) GTEST_SKIP() << reason;
#ifdef _WIN32
    const bool firstIsTerm[] = {false};
#else
    const bool firstIsTerm[] = {false, true};
#endif
    for (const bool term : firstIsTerm) {
        SCOPED_TRACE(term ? "SIGTERM, SIGINT" : "interrupt, interrupt");
        HeldAfterTheLoaderRequest unit;
        ASSERT_TRUE(unit.ready());
        CliProcess cli(unit.updateArguments());
        ASSERT_TRUE(unit.held());
#ifndef _WIN32
        if (term) {
            ASSERT_TRUE(cli.signal(SIGTERM));
        } else
#endif
        {
            ASSERT_TRUE(cli.interrupt());
        }
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(cli.interrupt());
        EXPECT_EQ(cli.wait(), 130) << cli.err();
        const nlohmann::json report = cli.json();
        ASSERT_TRUE(report.is_object()) << cli.out();
        EXPECT_EQ(report["success"], false);
        EXPECT_EQ(report["result"], kInterrupted);
        EXPECT_EQ(report["interrupted"], true);
        EXPECT_EQ(report["bytesSent"], 0);
        EXPECT_NE(cli.err().find("aborting before the next block"), std::string::npos);
        // The update stopped before its first block: no image data reached the unit.
        EXPECT_NE(unit.log().find(":diag:upd:start?"), std::string::npos);
        EXPECT_EQ(unit.log().find(":diag:update:block?"), std::string::npos);
        const auto history = testHistory();
        ASSERT_FALSE(history.empty());
        EXPECT_EQ(history.back()["interrupted"], true);
        EXPECT_EQ(history.back()["result"], kInterrupted);
    }
}

// Output nobody reads any more (and on POSIX two hangups) never end an update: it is
// finished and recorded.
TEST(CliInterrupt, HangupAndAVanishedTerminalNeverEndAnUpdate) {
    HeldAfterTheLoaderRequest unit;
    ASSERT_TRUE(unit.ready());
    const std::size_t before = testHistory().size();
    CliProcess cli(unit.updateArguments(), CliProcess::Output::ClosedPipes);
    ASSERT_TRUE(unit.held());
#ifndef _WIN32
    cli.signal(SIGHUP);
    cli.signal(SIGHUP);
#endif
    EXPECT_EQ(cli.wait(), 0);
    const auto history = testHistory();
    ASSERT_EQ(history.size(), before + 2);  // started, ended
    EXPECT_EQ(history[before]["record"], "started");
    EXPECT_EQ(history.back()["record"], "ended");
    EXPECT_EQ(history.back()["success"], true);
    EXPECT_EQ(history.back()["result"], "The firmware update was successful.");
    EXPECT_EQ(history.back()["interrupted"], false);
}

// The unit is held still (SIGSTOP) while it is asked for its identity; the interrupt comes
// then, and the unit is let go on: the update ends before its first update command.
TEST(CliInterrupt, InterruptBeforeTheFirstUpdateCommandCancels) {
#ifdef _WIN32
    GTEST_SKIP() << ChildProcess::suspendUnavailable()
                 << "; the simulator has no control line that holds a reply back";
#else
    for (const int number : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(number == SIGINT ? "SIGINT" : "SIGTERM");
        const TemporaryFolder folder("kestrova-interrupt");
        const std::string log = (folder / "log").string();
        SimulatorProcess sim(KESTROVA_SIM, {"--socket", "0", "--log", log});
        ASSERT_TRUE(sim.ready());
        ASSERT_TRUE(sim.suspend());
        // A raw socket opens without the unit's help, so the update waits in "*idn?".
        CliProcess cli(
            {"update", sample("tarvik-instrument.xs"), "--usb", sim.resource(), "--yes", "--json"});
        ASSERT_TRUE(cli.waitForError("Confirm Firmware Update", 30s));
        std::this_thread::sleep_for(1500ms);
        cli.signal(number);
        sim.resume();
        EXPECT_EQ(cli.wait(), 1) << cli.err();
        const nlohmann::json report = cli.json();
        ASSERT_TRUE(report.is_object()) << cli.out();
        EXPECT_EQ(report["success"], false);
        EXPECT_EQ(report["result"], kCanceled);
        EXPECT_EQ(report["interrupted"], true);
        const std::string commands = fileText(log);
        EXPECT_NE(commands.find("*idn?"), std::string::npos) << commands;
        EXPECT_EQ(commands.find(":diag:upd:start?"), std::string::npos) << commands;
        EXPECT_EQ(testHistory().back()["result"], kCanceled);
    }
#endif
}

}  // namespace
}  // namespace kestrova::testing
