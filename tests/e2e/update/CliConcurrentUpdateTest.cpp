// Two updates of one unit at once (a re-run beside an orphaned fleet child, two people at two
// stations): the first holds the unit's VISA lock for its whole run, the second is refused
// clearly before it sends any update command, and the unit ends up updated.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#endif

#include <chrono>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "support/SimulatorProcess.h"

namespace kestrova::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSuccess = "The firmware update was successful.";
constexpr const char* kInUse = "The unit is in use by another program";

std::string sample(const std::string& name) {
    return std::string(KESTROVA_SAMPLES) + "/" + name;
}

std::string between(const std::string& text, const std::string& from, const std::string& to) {
    const size_t start = text.find(from) + from.size();
    return text.substr(start, text.find(to, start) - start);
}

struct Protocol {
    const char* name;
    // The --lan value for the simulator's resources.
    std::string (*lan)(const SimulatorProcess& sim);
};

const Protocol kProtocols[] = {
    {"HiSLIP", [](const SimulatorProcess& sim) { return sim.lanAddress(); }},
    {"VXI-11",
     [](const SimulatorProcess& sim) {
         return between(sim.resource("inst0"), "TCPIP0::", "::inst0");
     }},
};

class OneUnit {
  public:
    OneUnit() : sim_(KESTROVA_SIM, {"--hislip", "0", "--vxi11", "0", "--log", log()}, 2) {}
    bool ready() const { return sim_.ready(); }
    std::vector<std::string> update(const Protocol& protocol) const {
        return {"update", sample("tarvik-instrument.xs"),
                "--lan",  protocol.lan(sim_),
                "--yes",  "--no-reboot",
                "--json"};
    }
    std::string log() const { return (folder_ / "log").string(); }
    std::string logText() const { return fileText(folder_ / "log"); }

  private:
    TemporaryFolder folder_{"kestrova-concurrent"};
    SimulatorProcess sim_;
};

#ifndef _WIN32
// The first update is held still (SIGSTOP) with the update open on the unit; the second runs
// meanwhile and is refused before its own start command; the first then finishes.
TEST(CliConcurrentUpdate, ASecondUpdateOfALockedUnitIsRefusedClearly) {
    for (const Protocol& protocol : kProtocols) {
        SCOPED_TRACE(protocol.name);
        OneUnit unit;
        ASSERT_TRUE(unit.ready());
        CliProcess first(unit.update(protocol));
        ASSERT_TRUE(waitForFileText(unit.log(), ":diag:upd:start?", 60s));
        ASSERT_TRUE(first.signal(SIGSTOP));
        const std::size_t startsBefore = [&unit] {
            std::size_t count = 0;
            const std::string log = unit.logText();
            for (auto at = log.find(":diag:upd:start?"); at != std::string::npos;
                 at = log.find(":diag:upd:start?", at + 1))
                ++count;
            return count;
        }();

        CliProcess second(unit.update(protocol));
        EXPECT_EQ(second.wait(), 1) << second.err();
        const nlohmann::json refused = second.json();
        ASSERT_TRUE(refused.is_object()) << second.out();
        EXPECT_EQ(refused["success"], false);
        EXPECT_EQ(refused["bytesSent"], 0);
        EXPECT_EQ(refused["result"].get<std::string>().rfind(kInUse, 0), 0u) << refused["result"];

        ASSERT_TRUE(first.signal(SIGCONT));
        EXPECT_EQ(first.wait(), 0) << first.err();
        EXPECT_EQ(first.json()["result"], kSuccess);
        // The refused run sent no start command of its own.
        std::size_t starts = 0;
        const std::string log = unit.logText();
        for (auto at = log.find(":diag:upd:start?"); at != std::string::npos;
             at = log.find(":diag:upd:start?", at + 1))
            ++starts;
        EXPECT_EQ(starts, startsBefore);
    }
}
#endif

// Started together, as they come: never both fail; one that fails was refused as in use.
TEST(CliConcurrentUpdate, TwoUpdatesAtOnceNeverBothFail) {
    for (const Protocol& protocol : kProtocols) {
        SCOPED_TRACE(protocol.name);
        OneUnit unit;
        ASSERT_TRUE(unit.ready());
        for (int round = 0; round < 3; ++round) {
            CliProcess a(unit.update(protocol));
            CliProcess b(unit.update(protocol));
            const int statuses[2] = {a.wait(), b.wait()};
            const nlohmann::json reports[2] = {a.json(), b.json()};
            EXPECT_TRUE(statuses[0] == 0 || statuses[1] == 0) << a.err() << "\n" << b.err();
            for (int i = 0; i < 2; ++i) {
                ASSERT_TRUE(reports[i].is_object());
                if (statuses[i] != 0) {
                    EXPECT_EQ(reports[i]["result"].get<std::string>().rfind(kInUse, 0), 0u)
                        << reports[i]["result"];
                }
            }
        }
    }
}

}  // namespace
}  // namespace kestrova::testing
