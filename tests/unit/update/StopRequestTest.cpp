/*
 * Runs runUpdate and checkUnit through the ProcedureTest scripted unit to see how a stop request,
 * a confirmed cancel or a unit check ends. Each test checks the result text, which commands
 * reached the unit, and that sessions, modules and the wait cursor are released. use() clears
 * rules, log and mode flags and sets small blocks before the family's usual answers, so every loop
 * case starts from a fresh unit. changesTheUnit sorts logged commands into those that alter the
 * unit and those that only ask.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ProcedureFixture.h"
#include "update/OutcomeTexts.h"
#include "update/UnitCheck.h"

namespace kestrova::testing {
namespace {

// Commands that change the unit: the durnel loader request and every start, block and end.
bool changesTheUnit(const std::string& command) {
    // rfind(prefix, 0) == 0 is a starts-with test. Queries such as "*idn?", "syst:err?" or the
    // revision queries match none of these prefixes.
    for (const char* prefix : {":diag:upd:reb", ":diag:upd:start?", ":diag:update:block?",
                               ":diag:upd:end?", ":diag:reboot"}) {
        if (command.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

class StopRequest : public ProcedureTest {
  protected:
    // A fresh unit of the method's family.
    void use(const std::string& method) {
        // Rules are cleared first so that the block-size rule set below answers before the
        // family's own rule for the same command.
        visa.clearRules();
        visa.clearLog();
        // respond() builds the "*idn?" answer from these flags, so they must start false for each
        // new unit.
        tarvik = false;
        inLoader = false;
        job.ramBased = false;
        // Small durnel blocks, so that either family sends several.
        visa.reply(":diag:upd:block:size?", "200");
        if (method == "tarvik") {
            useTarvik();
        } else {
            useDurnel(method);
        }
    }

    int countPrefix(const std::string& prefix) const {
        int count = 0;
        // Each starts-with match adds 1 as a bool converted to int.
        for (const auto& command : visa.commands()) count += command.rfind(prefix, 0) == 0;
        return count;
    }
};

// Quit is set before the run starts. Every method must then end with kCanceled and log only query
// commands.
TEST_F(StopRequest, QuitBeforeTheFirstUpdateCommandCancelsAndChangesNothing) {
    for (const char* method : {"durnel", "durnelRamBased", "tarvik"}) {
        SCOPED_TRACE(method);
        use(method);
        visa.clearLog();
        fakes.pump.quit = true;
        EXPECT_FALSE(run());
        EXPECT_EQ(result, texts::kCanceled);
        for (const auto& command : visa.commands())
            EXPECT_FALSE(changesTheUnit(command)) << command;
        expectCleanEnd();
    }
}

// Opening fails with resource-not-found, and the quit flag stops the retry loop after a single
// viOpen.
TEST_F(StopRequest, QuitDuringConnectionRetriesStopsTheRetries) {
    useTarvik();
    visa.openStatusDefault = io::kViErrorResourceNotFound;
    fakes.pump.quit = true;
    EXPECT_FALSE(run());
    EXPECT_EQ(result, texts::kCanceled);
    EXPECT_EQ(visa.sessionsOpened(), 0);
    EXPECT_EQ(visa.count(FakeVisa::Entry::viOpen), 1);  // no second attempt
    expectCleanEnd();
}

// The cancel is confirmed only once two blocks are logged. After block 2, durnel sends nothing,
// while tarvik sends the aborting end "1,1". Both end with kInterrupted and a destroyed window.
TEST_F(StopRequest, ConfirmedCancelStopsBeforeTheNextBlock) {
    struct Case {
        const char* method;
        std::vector<std::string> afterLastBlock;  // what the unit is sent after block 2
    };
    const Case cases[] = {
        {"durnel", {}}, {"tarvik", {":diag:upd:end? 1,1"}},  // told to abandon the update
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        use(c.method);
        visa.clearLog();
        fakes.progressWindows.cancelConfirmed = [this] {
            return countPrefix(":diag:update:block?") == 2;
        };
        EXPECT_FALSE(run());
        EXPECT_EQ(result, texts::kInterrupted);
        EXPECT_EQ(countPrefix(":diag:update:block?"), 2);
        const std::vector<std::string> commands = visa.commands();
        std::vector<std::string> after;
        bool seen = false;
        for (const auto& command : commands) {
            if (seen) after.push_back(command);
            // The flag is set after the push, so block 2 itself is not part of after.
            if (command.rfind(":diag:update:block? 2,", 0) == 0) seen = true;
        }
        EXPECT_EQ(after, c.afterLastBlock);
        EXPECT_EQ(fakes.progressWindows.events.back(), "destroy");
        expectCleanEnd();
    }
}

// The cancel is confirmed only once the end command is logged, which is too late to stop anything.
// The run still succeeds, with one commit.
TEST_F(StopRequest, CancelAfterTheLastBlockLetsTheUpdateFinish) {
    useTarvik();
    fakes.progressWindows.cancelConfirmed = [this] { return countPrefix(":diag:upd:end?") > 0; };
    EXPECT_TRUE(run());
    EXPECT_EQ(result, texts::kSuccess);
    EXPECT_EQ(fakes.pump.commits, 1);
}

// A stale transferInterrupted flag must not turn a later failure into an interrupt. The write
// failing at block 3 has to report its own I/O error text.
TEST_F(StopRequest, NextTransferStartsUninterrupted) {
    useTarvik();
    job.tarvikUnit.transferInterrupted = true;  // left over from an earlier run
    visa.on(":diag:update:block? 3", FakeVisa::Response::writeFails(io::kViErrorIo));
    EXPECT_FALSE(run());
    EXPECT_EQ(result.rfind(std::to_string(io::kViErrorIo) + "\nI/O library error:", 0), 0u)
        << result;
}

struct CheckCase {
    const char* name;
    const char* method;
    std::vector<std::string> models;
    const char* imagerev;
    platform::Answer olderAnswer;
    bool compatible;
    RevisionOrder order;
    const char* message;
};

// checkUnit connects, identifies the unit and judges the model and revision. It sends no
// unit-changing command and never "syst:err?". Only an older revision shows a box, and declining
// it gives kCanceled.
TEST_F(StopRequest, CheckUnitConnectsAndChecksWithoutUpdateCommandsOrDrain) {
    const CheckCase cases[] = {
        {"tarvik newer",
         "tarvik",
         {"VX2040"},
         "A.02.00",
         platform::Answer::Ok,
         true,
         RevisionOrder::Newer,
         ""},
        {"tarvik same",
         "tarvik",
         {"VX2040"},
         "A.01.00",
         platform::Answer::Ok,
         true,
         RevisionOrder::Same,
         ""},
        {"tarvik older declined",
         "tarvik",
         {"VX2040"},
         "A.00.09",
         platform::Answer::Cancel,
         false,
         RevisionOrder::Older,
         texts::kCanceled},
        {"tarvik older accepted",
         "tarvik",
         {"VX2040"},
         "A.00.09",
         platform::Answer::Ok,
         true,
         RevisionOrder::Older,
         ""},
        {"durnel model",
         "durnel",
         {"VX9999"},
         "A.02.00",
         platform::Answer::Ok,
         false,
         RevisionOrder::Newer,
         "The firmware file does not support model vx2040."},
        {"durnel ram-based newer",
         "durnelRamBased",
         {"VX2040"},
         "A.02.00",
         platform::Answer::Ok,
         true,
         RevisionOrder::Newer,
         ""},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        use(c.method);
        visa.clearLog();
        job.header.models = c.models;
        job.header.imagerev = c.imagerev;
        fakes.messageBoxes.shown.clear();
        // Only the older cases script an answer, matching the single box expected for them below.
        if (c.order == RevisionOrder::Older) fakes.messageBoxes.script(c.olderAnswer);
        UnitCheckResult check;
        EXPECT_EQ(checkUnit(job, "GPIB0", "5", check), c.compatible);
        EXPECT_TRUE(check.connected);
        EXPECT_EQ(check.compatible, c.compatible);
        EXPECT_EQ(check.order, c.order);
        EXPECT_EQ(check.message, c.message);
        EXPECT_TRUE(job.unitBefore.identified);
        EXPECT_EQ(job.unitBefore.serial, "SIM0001");
        EXPECT_EQ(fakes.messageBoxes.shown.size(), c.order == RevisionOrder::Older ? 1u : 0u);
        for (const auto& command : visa.commands()) {
            EXPECT_FALSE(changesTheUnit(command)) << command;
            EXPECT_NE(command, "syst:err?");
        }
        expectCleanEnd();
    }
}

// When no session opens, check.connected is false, the message starts with the not-found text and
// the unit is left unidentified.
TEST_F(StopRequest, CheckUnitReportsAnUnreachableUnit) {
    useTarvik();
    visa.openStatusDefault = io::kViErrorResourceNotFound;
    UnitCheckResult check;
    EXPECT_FALSE(checkUnit(job, "GPIB0", "5", check));
    EXPECT_FALSE(check.connected);
    EXPECT_EQ(check.message.rfind("No upgradeable instrument found.", 0), 0u) << check.message;
    EXPECT_FALSE(job.unitBefore.identified);
    expectCleanEnd();
}

}  // namespace
}  // namespace kestrova::testing
