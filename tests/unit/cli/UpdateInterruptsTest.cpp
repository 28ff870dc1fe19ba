// The interrupt rules of one update as the engine sees them: a quit request before the point
// of no return, a notice or a confirmed abort after it. On Windows the console's close,
// logoff and shutdown events, which no program can send to a console, are handed to the
// handler directly.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cli/UpdateInterrupts.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>

namespace kestrova::cli {
namespace {

using ::testing::HasSubstr;
using Clock = std::chrono::steady_clock;

#ifdef _WIN32
// Polls `done` until it holds or ten seconds have passed.
bool eventually(const std::function<bool()>& done) {
    const auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

struct CloseCase {
    const char* name;
    unsigned long event;
    bool committed;  // after the point of no return
};

class ConsoleGoingAway : public ::testing::TestWithParam<CloseCase> {};

// The update ends at once (cancelled before the point of no return, aborted with the
// power-cycle notice after it), and the handler holds the process until the outcome is
// recorded (the object goes) unless the system's grace time has run out.
TEST_P(ConsoleGoingAway, EndsTheUpdateAndHoldsTheProcessUntilItsOutcomeIsRecorded) {
    const CloseCase& c = GetParam();
    std::ostringstream notices;
    std::optional<UpdateInterrupts> interrupts(std::in_place, notices);
    if (c.committed) {
        ASSERT_TRUE(interrupts->beginUnitChanges());
    }

    std::atomic<bool> returned{false};
    std::atomic<bool> taken{false};
    const auto start = Clock::now();
    std::thread handler([&] {
        taken = handleConsoleEvent(c.event);
        returned = true;
    });
    if (c.committed) {
        EXPECT_TRUE(eventually([&] { return interrupts->abortConfirmed(); }));
        EXPECT_THAT(notices.str(), HasSubstr("power-cycled"));
    } else {
        EXPECT_TRUE(eventually([&] { return interrupts->quitRequested(); }));
        EXPECT_THAT(notices.str(), HasSubstr("the update is canceled"));
        EXPECT_FALSE(interrupts->beginUnitChanges());
    }
    const bool graceOver =
        Clock::now() - start >= std::chrono::milliseconds(UpdateInterrupts::kCloseGraceMs);
    if (!graceOver) {
        EXPECT_FALSE(returned) << "the handler let the process go too early";
    }

    interrupts.reset();
    handler.join();
    EXPECT_TRUE(taken);
}

INSTANTIATE_TEST_SUITE_P(Events, ConsoleGoingAway,
                         ::testing::Values(CloseCase{"CloseBefore", CTRL_CLOSE_EVENT, false},
                                           CloseCase{"CloseAfter", CTRL_CLOSE_EVENT, true},
                                           CloseCase{"LogoffAfter", CTRL_LOGOFF_EVENT, true},
                                           CloseCase{"ShutdownBefore", CTRL_SHUTDOWN_EVENT, false},
                                           CloseCase{"ShutdownAfter", CTRL_SHUTDOWN_EVENT, true}),
                         [](const ::testing::TestParamInfo<CloseCase>& info) {
                             return info.param.name;
                         });

// Ctrl+C keeps its own rule after the point of no return: one is a notice, the abort needs a
// second; the handler returns at once.
TEST(ConsoleInterrupt, OneCtrlCAfterThePointOfNoReturnOnlyWarns) {
    std::ostringstream notices;
    UpdateInterrupts interrupts(notices);
    ASSERT_TRUE(interrupts.beginUnitChanges());
    EXPECT_TRUE(handleConsoleEvent(CTRL_C_EVENT));
    EXPECT_FALSE(interrupts.abortConfirmed());
    EXPECT_THAT(notices.str(), HasSubstr("Interrupt again"));
    EXPECT_TRUE(handleConsoleEvent(CTRL_BREAK_EVENT));
    EXPECT_TRUE(interrupts.abortConfirmed());
}

// A close event that came during an earlier update does not end the next one.
TEST(ConsoleInterrupt, ANewUpdateStartsWithoutTheCloseOfTheLastOne) {
    std::ostringstream first;
    std::thread handler;
    {
        UpdateInterrupts interrupts(first);
        handler = std::thread([] { handleConsoleEvent(CTRL_CLOSE_EVENT); });
        EXPECT_TRUE(eventually([&] { return interrupts.quitRequested(); }));
    }
    handler.join();  // released when the object went
    std::ostringstream second;
    UpdateInterrupts interrupts(second);
    EXPECT_FALSE(interrupts.quitRequested());
    ASSERT_TRUE(interrupts.beginUnitChanges());
    EXPECT_TRUE(handleConsoleEvent(CTRL_C_EVENT));
    EXPECT_FALSE(interrupts.abortConfirmed());
}
#else
// SIGTERM before the point of no return cancels; after it, two in quick succession abort.
TEST(SignalInterrupt, TermCancelsBeforeThePointOfNoReturnAndTwiceAbortsAfterIt) {
    {
        std::ostringstream notices;
        UpdateInterrupts interrupts(notices);
        raise(SIGTERM);
        EXPECT_TRUE(interrupts.quitRequested());
        EXPECT_FALSE(interrupts.beginUnitChanges());
    }
    std::ostringstream notices;
    UpdateInterrupts interrupts(notices);
    ASSERT_TRUE(interrupts.beginUnitChanges());
    raise(SIGTERM);
    EXPECT_FALSE(interrupts.abortConfirmed());
    raise(SIGTERM);
    EXPECT_TRUE(interrupts.abortConfirmed());
    EXPECT_THAT(notices.str(), HasSubstr("power-cycled"));
}

// A hang-up (a closed terminal) never ends an update.
TEST(SignalInterrupt, HangUpIsIgnoredDuringTheUpdate) {
    std::ostringstream notices;
    UpdateInterrupts interrupts(notices);
    raise(SIGHUP);
    EXPECT_FALSE(interrupts.quitRequested());
    EXPECT_TRUE(notices.str().empty());
}
#endif

}  // namespace
}  // namespace kestrova::cli
