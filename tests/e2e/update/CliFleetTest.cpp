#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "CliProcess.h"
#include "support/SimulatorProcess.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSuccess = "The firmware update was successful.";
constexpr const char* kInterrupted =
    "The firmware update was interrupted.  Please cycle power on the unit and try again.";

std::string sample(const std::string& name) {
    return std::string(KESTROVA_SAMPLES) + "/" + name;
}

// Several simulated units, one process each, so that each can carry faults of its own.
class Rack {
  public:
    void add(std::vector<std::string> arguments) {
        arguments.insert(arguments.end(), {"--hislip", "0"});
        units_.push_back(std::make_unique<SimulatorProcess>(KESTROVA_SIM, arguments));
    }
    bool ready() const {
        for (const auto& unit : units_) {
            if (!unit->ready()) return false;
        }
        return true;
    }
    // --lan for every unit.
    std::vector<std::string> targets() const {
        std::vector<std::string> arguments;
        for (const auto& unit : units_)
            arguments.insert(arguments.end(), {"--lan", unit->lanAddress()});
        return arguments;
    }
    // Holds one unit's simulator still, and lets it go on.
    bool suspend(std::size_t index) { return units_[index]->suspend(); }
    bool resume(std::size_t index) { return units_[index]->resume(); }
    std::string name(std::size_t index) const {
        return "TCPIP0::" + units_[index]->lanAddress() + "::INSTR";
    }

  private:
    std::vector<std::unique_ptr<SimulatorProcess>> units_;
};

std::vector<std::string> command(std::vector<std::string> head, const Rack& rack) {
    const auto targets = rack.targets();
    head.insert(head.end(), targets.begin(), targets.end());
    return head;
}

// The report's entry for a target, or null.
nlohmann::json entryFor(const nlohmann::json& report, const std::string& target) {
    for (const auto& entry : report["targets"]) {
        if (entry["target"] == target) return entry;
    }
    return nullptr;
}

TEST(CliFleet, EveryUnitUpdatedInItsOwnProcessAndReportedOnce) {
    Rack rack;
    for (int i = 0; i < 4; ++i) rack.add({});
    ASSERT_TRUE(rack.ready());
    const std::size_t before = testHistory().size();
    CliProcess cli(command(
        {"update", sample("tarvik-instrument.xs"), "--yes", "--json", "--parallel", "2"}, rack));
    EXPECT_EQ(cli.wait(), 0) << cli.err();
    const nlohmann::json report = cli.json();
    ASSERT_TRUE(report.is_object()) << cli.out();
    ASSERT_EQ(report["targets"].size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const nlohmann::json entry = entryFor(report, rack.name(i));
        ASSERT_TRUE(entry.is_object()) << rack.name(i) << "\n" << report.dump(1);
        EXPECT_EQ(entry["exitCode"], 0);
        EXPECT_EQ(entry["result"], kSuccess);
        // The object a single run prints.
        EXPECT_EQ(entry["report"]["success"], true);
        EXPECT_GT(entry["report"]["bytesSent"].get<long long>(), 0);
        EXPECT_EQ(entry["report"]["dialogs"][0]["caption"], "Confirm Firmware Update");
        // What the child told the fleet through its progress channel as it went.
        EXPECT_EQ(entry["progress"]["phase"], "finishing");
        EXPECT_EQ(entry["progress"]["sent"], entry["report"]["bytesSent"]);
        EXPECT_EQ(entry["progress"]["total"], entry["report"]["bytesSent"]);
    }
    EXPECT_EQ(report["totals"]["succeeded"], 4);
    EXPECT_EQ(report["totals"]["failed"], 0);
    // Each child wrote its own history records: started and ended.
    const auto history = testHistory();
    ASSERT_EQ(history.size(), before + 8);
    std::size_t ended = 0;
    for (std::size_t i = before; i < history.size(); ++i) ended += history[i]["record"] == "ended";
    EXPECT_EQ(ended, 4u);
}

TEST(CliFleet, EachFailingUnitReportsItsOwnOutcome) {
    Rack rack;
    rack.add({});
    rack.add({"--fault", "other-maker"});
    rack.add({"--fault", "refuse-start"});
    ASSERT_TRUE(rack.ready());
    CliProcess cli(command({"update", sample("tarvik-instrument.xs"), "--yes", "--json"}, rack));
    EXPECT_EQ(cli.wait(), 1) << cli.err();
    const nlohmann::json report = cli.json();
    ASSERT_TRUE(report.is_object()) << cli.out();
    EXPECT_EQ(entryFor(report, rack.name(0))["result"], kSuccess);
    std::set<std::string> failures;
    for (std::size_t i = 1; i < 3; ++i) {
        const nlohmann::json entry = entryFor(report, rack.name(i));
        ASSERT_TRUE(entry.is_object()) << report.dump(1);
        EXPECT_EQ(entry["exitCode"], 1);
        EXPECT_EQ(entry["report"]["success"], false);
        EXPECT_EQ(entry["result"], entry["report"]["result"]);
        EXPECT_NE(entry["result"], kSuccess);
        failures.insert(entry["result"].get<std::string>());
    }
    EXPECT_EQ(failures.size(), 2u) << "each unit's own text, not one shared failure";
    EXPECT_EQ(report["totals"]["succeeded"], 1);
    EXPECT_EQ(report["totals"]["failed"], 2);

    // The plain form: one "TARGET: RESULT" line a unit (a unit that refuses to start an
    // update still passes the check).
    CliProcess plain(command({"check", sample("tarvik-instrument.xs")}, rack));
    EXPECT_EQ(plain.wait(), 1) << plain.err();
    EXPECT_NE(plain.out().find(rack.name(0) + ": compatible\n"), std::string::npos) << plain.out();
    EXPECT_NE(plain.out().find(rack.name(1) + ": No upgradeable instrument found."),
              std::string::npos)
        << plain.out();
    EXPECT_NE(plain.out().find(rack.name(2) + ": compatible\n"), std::string::npos) << plain.out();
    EXPECT_NE(plain.out().find("2 of 3 targets succeeded"), std::string::npos) << plain.out();
}

// Two durnel units whose loader reboot takes 3 s hold their updates after the first update
// command; a third waits for a free slot (--parallel 2). Two interrupts to the fleet reach
// both running children, which abort; the third is never started; all three are reported.
TEST(CliFleet, AnInterruptedFleetReportsEveryUnit) {
    if (const char* reason = interruptUnavailable()) GTEST_SKIP() << reason;
#ifdef _WIN32
    GTEST_SKIP() << ChildProcess::suspendUnavailable();
#endif
    const TemporaryFolder folder("kestrova-fleet");
    const std::string logs[2] = {(folder / "log0").string(), (folder / "log1").string()};
    Rack rack;
    for (const auto& log : logs)
        rack.add({"--family", "durnel", "--reboot-seconds", "3", "--log", log});
    rack.add({"--family", "durnel"});
    ASSERT_TRUE(rack.ready());
    const std::size_t before = testHistory().size();
    CliProcess cli(command(
        {"update", sample("durnel-instrument.xs"), "--yes", "--json", "--parallel", "2"}, rack));
    // Each held unit is frozen as soon as it has been sent to its loader, so that neither can
    // finish its update before the interrupts arrive, however the two runs interleave.
    bool frozen[2] = {false, false};
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!(frozen[0] && frozen[1]) && std::chrono::steady_clock::now() < deadline) {
        for (std::size_t i = 0; i < 2; ++i) {
            if (!frozen[i] && fileText(logs[i]).find(":diag:upd:reb") != std::string::npos) {
                frozen[i] = rack.suspend(i);
            }
        }
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_TRUE(frozen[0] && frozen[1]);
    ASSERT_TRUE(cli.interrupt());
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(cli.interrupt());
    std::this_thread::sleep_for(300ms);
    for (std::size_t i = 0; i < 2; ++i) rack.resume(i);
    EXPECT_EQ(cli.wait(), 1) << cli.err();
    const nlohmann::json report = cli.json();
    ASSERT_TRUE(report.is_object()) << cli.out();
    ASSERT_EQ(report["targets"].size(), 3u);
    for (std::size_t i = 0; i < 2; ++i) {
        const nlohmann::json entry = entryFor(report, rack.name(i));
        EXPECT_EQ(entry["exitCode"], 130) << report.dump(1);
        EXPECT_EQ(entry["result"], kInterrupted);
        EXPECT_EQ(entry["report"]["interrupted"], true);
    }
    const nlohmann::json waiting = entryFor(report, rack.name(2));
    EXPECT_EQ(waiting["exitCode"], -1);
    EXPECT_EQ(waiting["report"], nullptr);
    EXPECT_EQ(waiting["result"], "not started: the fleet run was interrupted");
    EXPECT_EQ(report["totals"]["notStarted"], 1);
    // Both held units had been changed: a started and an ended record each.
    const auto history = testHistory();
    ASSERT_EQ(history.size(), before + 4);
    EXPECT_EQ(history.back()["record"], "ended");
    EXPECT_EQ(history.back()["interrupted"], true);
}

// On a terminal the plain lines give way to live lines while the units run and a table at
// the end; each unit's own outcome is still there.
TEST(CliFleet, OnATerminalEachUnitIsShownLiveAndInTheTable) {
#ifdef _WIN32
    GTEST_SKIP() << "the test's terminal is a POSIX pseudo-terminal (Windows has no such device "
                    "that a child's standard output can be)";
#endif
    Rack rack;
    rack.add({});
    rack.add({"--fault", "other-maker"});
    ASSERT_TRUE(rack.ready());
    CliProcess cli(
        command({"update", sample("tarvik-instrument.xs"), "--yes", "--no-history"}, rack),
        CliProcess::Output::Terminal);
    EXPECT_EQ(cli.wait(), 1) << cli.err();
    const std::string screen = cli.out();
    const std::size_t table = screen.find("TARGET");
    ASSERT_NE(table, std::string::npos) << screen;
    // Drawn live before the table: each target's line, then the lines erased.
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_LT(screen.find(rack.name(i) + "  "), table) << screen;
        EXPECT_EQ(screen.find(rack.name(i) + ": "), std::string::npos) << screen;
    }
    EXPECT_LT(screen.find("\x1b[J"), table);
    const std::string rows = screen.substr(table);
    EXPECT_NE(rows.find("ok"), std::string::npos) << rows;
    EXPECT_NE(rows.find("failed"), std::string::npos) << rows;
    EXPECT_NE(rows.find("The firmware update was"), std::string::npos) << rows;
    EXPECT_NE(rows.find("No upgradeable instrument"), std::string::npos) << rows;
    EXPECT_NE(rows.find("1 of 2 targets succeeded, 1 failed in 0:"), std::string::npos) << rows;
}

// A terminal that cannot move its cursor (TERM=dumb) gets the plain lines, no escapes.
TEST(CliFleet, ADumbTerminalGetsPlainLines) {
#ifdef _WIN32
    GTEST_SKIP() << "the test's terminal is a POSIX pseudo-terminal";
#else
    Rack rack;
    rack.add({});
    rack.add({});
    ASSERT_TRUE(rack.ready());
    const char* term = std::getenv("TERM");
    const std::string saved = term ? term : "";
    setenv("TERM", "dumb", 1);
    CliProcess cli(command({"check", sample("tarvik-instrument.xs")}, rack),
                   CliProcess::Output::Terminal);
    const int status = cli.wait();
    if (term) {
        setenv("TERM", saved.c_str(), 1);
    } else {
        unsetenv("TERM");
    }
    EXPECT_EQ(status, 0) << cli.err();
    const std::string screen = cli.out();
    EXPECT_EQ(screen.find('\x1b'), std::string::npos) << screen;
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NE(screen.find(rack.name(i) + ": compatible"), std::string::npos) << screen;
    }
    EXPECT_NE(screen.find("2 of 2 targets succeeded"), std::string::npos) << screen;
#endif
}

#ifdef _WIN32
TEST(CliFleet, AKilledChildIsReportedWithItsOwnFailure) {
    GTEST_SKIP() << ChildProcess::suspendUnavailable()
                 << "; the fleet's children are found through Linux's /proc";
}
#else
// The child of `parent` whose command line holds `text`, or -1 once the timeout has passed.
pid_t childRunning(pid_t parent, const std::string& text, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream children("/proc/" + std::to_string(parent) + "/task/" +
                               std::to_string(parent) + "/children");
        for (pid_t pid; children >> pid;) {
            std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline");
            std::stringstream all;
            all << cmdline.rdbuf();
            if (all.str().find(text) != std::string::npos) return pid;
        }
        std::this_thread::sleep_for(50ms);
    }
    return -1;
}

// One unit is held still (SIGSTOP) so its check waits in "*idn?"; its child is killed. The
// fleet reports that child's own end and the other unit's outcome.
TEST(CliFleet, AKilledChildIsReportedWithItsOwnFailure) {
    SimulatorProcess held(KESTROVA_SIM, {"--socket", "0"});
    SimulatorProcess healthy(KESTROVA_SIM, {"--hislip", "0"});
    ASSERT_TRUE(held.ready() && healthy.ready());
    const TemporaryFolder folder("kestrova-fleet");
    const std::string list = (folder / "targets").string();
    std::ofstream(list) << held.resource() << "\n" << healthy.resource() << "\n";
    ASSERT_TRUE(held.suspend());
    CliProcess cli({"check", sample("tarvik-instrument.xs"), "--targets", list, "--json"});
    const pid_t child = childRunning(static_cast<pid_t>(cli.id()), held.resource(), 30s);
    ASSERT_GT(child, 0);
    kill(child, SIGKILL);
    held.resume();
    EXPECT_EQ(cli.wait(), 1) << cli.err();
    const nlohmann::json report = cli.json();
    ASSERT_TRUE(report.is_object()) << cli.out();
    const nlohmann::json killed = entryFor(report, held.resource());
    EXPECT_EQ(killed["exitCode"], 128 + SIGKILL) << report.dump(1);
    EXPECT_EQ(killed["report"], nullptr);
    EXPECT_EQ(killed["result"].get<std::string>().rfind("kestrova-cli ended by signal 9", 0), 0u)
        << killed["result"];
    EXPECT_EQ(entryFor(report, healthy.resource())["result"], "compatible");
    EXPECT_EQ(report["totals"]["failed"], 1);
}
#endif

}  // namespace
}  // namespace kestrova::testing
