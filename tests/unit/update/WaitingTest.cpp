/*
 * Checks that waitSeconds sleeps in fixed 300 ms steps on the scripted clock and pumps once after
 * each sleep. It also checks that the wait still ends when the 32-bit tick count wraps around
 * during it.
 */
#include <gtest/gtest.h>

#include "support/ScriptedPlatform.h"
#include "update/Waiting.h"

namespace kestrova {
namespace {

struct WaitCase {
    const char* name;
    std::uint32_t start;
    double seconds;
    int sleeps;
};

TEST(WaitSecondsTest, SleepsInSteps_PumpsAfterEach_SurvivesTickWrap) {
    const WaitCase cases[] = {
        {"0.2 s lasts one 300 ms sleep", 1000, 0.2, 1},
        {"no wait", 1000, 0.0, 0},
        {"a whole number of steps still ends after the deadline", 0, 0.6, 2},
        {"1 s across the wrap of the tick counter", 0xFFFFFF00u, 1.0, 4},
    };
    for (const auto& c : cases) {
        testing::ScriptedPlatform fakes;
        fakes.clock.now = c.start;
        waitSeconds(fakes.platform(), c.seconds);
        EXPECT_EQ(fakes.clock.sleeps, c.sleeps) << c.name;
        EXPECT_EQ(fakes.pump.pumps, c.sleeps) << c.name;
        // The total sleep time must be exactly the step count times 300 ms, so every sleep is one
        // full step and none is shortened to fit the deadline.
        EXPECT_EQ(fakes.clock.slept, 300u * c.sleeps) << c.name;
    }
}

}  // namespace
}  // namespace kestrova
