/*
 * Tests tarvik runs through ProcedureTest: the exact commands of a successful run, the reboot
 * prompt, the result text for a failure at each step, revision checks in letter case, and two
 * reporting helpers. Loop cases clear rules and log before useTarvik. A rule set before useTarvik
 * answers first, which is how each case swaps one answer.
 */
#include <gtest/gtest.h>

#include "ProcedureFixture.h"
#include "update/OutcomeTexts.h"

namespace kestrova::testing {
namespace {

using platform::Answer;
using R = FakeVisa::Response;

// The start command carries the "*idn?" model VX2040, and the header's address as "#h00100000"
// with size 1600. For an instrument image the end is "1,0" and the revision and priority queries
// use 0. Yes ends the log with ":diag:upd:reb"; No leaves the priority query last.
TEST_F(ProcedureTest, TarvikSuccessRebootsOnlyOnYes) {
    for (const Answer answer : {Answer::Yes, Answer::No}) {
        SCOPED_TRACE(platform::answerName(answer));
        useTarvik();
        visa.clearLog();
        fakes.messageBoxes.shown.clear();
        fakes.messageBoxes.script(answer);
        EXPECT_TRUE(run());
        EXPECT_EQ(result, "The firmware update was successful.");
        EXPECT_EQ(visa.countCommand(":diag:upd:start? \"\",\"VX2040\",\"\",#h00100000,1600"), 1);
        EXPECT_EQ(visa.countCommand(":diag:upd:end? 1,0"), 1);
        EXPECT_EQ(visa.countCommand("diag:upd:rev? 0"), 1);
        EXPECT_EQ(visa.countCommand("diag:upd:priority? 0"), 1);
        EXPECT_EQ(visa.commands().back(),
                  answer == Answer::Yes ? ":diag:upd:reb" : "diag:upd:priority? 0");
        ASSERT_EQ(fakes.messageBoxes.shown.size(), 1u);
        const auto& box = fakes.messageBoxes.shown[0].request;
        EXPECT_EQ(box.text,
                  "To complete the update:\nClick YES to automatically reboot\nClick NO to "
                  "manually reboot");
        EXPECT_EQ(box.caption, "Kestrova");
        EXPECT_EQ(box.buttons, platform::Buttons::YesNo);
        // The transfer runs under 30 s.
        EXPECT_EQ(visa.timeouts.back(), 30000u);
        expectCleanEnd();
    }
}

// The "+2" rule comes before useTarvik so it beats the usual "+1". An update image makes the
// queries use 1 and the end use "2,0".
TEST_F(ProcedureTest, TarvikUpdateImageAsksForTheUpdateRevisionAndPriority) {
    visa.reply("diag:upd:priority? ", "+2");
    useTarvik();
    job.header.imagetype = "updateimage";
    EXPECT_TRUE(run());
    EXPECT_EQ(visa.countCommand(":diag:upd:rev? 1"), 1);  // running image, at connection
    EXPECT_EQ(visa.countCommand("diag:upd:rev? 1"), 1);
    EXPECT_EQ(visa.countCommand("diag:upd:priority? 1"), 1);
    EXPECT_EQ(visa.countCommand(":diag:upd:end? 2,0"), 1);
}

struct TarvikFailure {
    const char* name;
    const char* prefix;
    R response;
    std::string result;
};

TEST_F(ProcedureTest, TarvikFailuresEndWithTheirTextAndACleanSession) {
    // These texts are the error number, a fixed line and the description the fixture registered
    // for that status.
    const std::string timeout = std::to_string(io::kViErrorTimeout) +
                                "\nI/O library error:\nTimeout expired before operation completed.";
    const std::string ioError = std::to_string(io::kViErrorIo) +
                                "\nI/O library error:\nCould not perform operation because of "
                                "I/O error.";
    const TarvikFailure cases[] = {
        {"start refused in quotes", ":diag:upd:start? ", R::line("\"Unit busy\""), "Unit busy"},
        {"start not written", ":diag:upd:start? ", R::writeFails(io::kViErrorIo), ioError},
        {"start not answered", ":diag:upd:start? ", R::silent(), timeout},
        {"block refused", ":diag:update:block? ", R::line("\"-222,Data out of range\""),
         "-222,Data out of range"},
        {"block not written", ":diag:update:block? ", R::writeFails(io::kViErrorIo), ioError},
        {"end refused", ":diag:upd:end? ", R::line("\"Checksum error\""), "Checksum error"},
        {"end not answered", ":diag:upd:end? ", R::silent(), timeout},
        {"other revision", "diag:upd:rev? ", R::line("A.01.00"), texts::kRevisionMismatch},
        {"revision not answered", "diag:upd:rev? ", R::silent(), timeout},
        {"priority +2 for an instrument image", "diag:upd:priority? ", R::line("+2"),
         texts::kBootOrderWrong},
        {"priority not answered", "diag:upd:priority? ", R::silent(), timeout},
    };
    // Each case overrides one step's answer. A quoted refusal comes back without its quotes, and
    // no failure ever sends the reboot.
    for (const TarvikFailure& c : cases) {
        SCOPED_TRACE(c.name);
        visa.clearRules();
        visa.clearLog();
        visa.on(c.prefix, c.response);
        useTarvik();
        EXPECT_FALSE(run());
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(visa.countCommand(":diag:upd:reb"), 0);
        expectCleanEnd();
    }
}

// The first block is accepted and the second refused, so the run must close with the aborting end
// "1,1".
TEST_F(ProcedureTest, TarvikBlockRefusalSendsTheAbortingEnd) {
    visa.on(":diag:update:block? ", {R::line("ok"), R::line("\"Flash write failed\"")});
    useTarvik();
    EXPECT_FALSE(run());
    EXPECT_EQ(result, "Flash write failed");
    EXPECT_EQ(visa.commands().back(), ":diag:upd:end? 1,1");
}

// The reply "a.02.00" matches the header's "A.02.00" despite the letter case.
TEST_F(ProcedureTest, TarvikRevisionInOtherCasePasses) {
    visa.reply("diag:upd:rev? ", "a.02.00");
    useTarvik();
    EXPECT_TRUE(run());
}

struct IdnRevisionCase {
    const char* name;
    std::string imagerev;
    std::string revsAbove;
    std::vector<std::string> excludedRevs;
    bool succeeds;
    std::string result;  // when it fails
    bool olderWarning;
};

// A unit that does not answer the running-image query keeps the lowered "*idn?" revision
// a.01.00; the file's revisions, written in capitals, are judged by the same letters.
TEST_F(ProcedureTest, TarvikIdnRevisionMeetsTheFileInTheSameLetterCase) {
    // The cases cover an upper bound above the unit, an excluded list naming "A.01.00", which must
    // catch the unit's "a.01.00", and an older file whose warning is declined.
    const IdnRevisionCase cases[] = {
        {"newer file is not older", "A.02.00", "", {}, true, "", false},
        {"unit under the upper bound", "A.02.00", "A.05.00", {}, true, "", false},
        {"unit revision excluded",
         "A.02.00",
         "",
         {"A.01.00"},
         false,
         texts::kVersionNotCompatible,
         false},
        {"older file still warns", "A.00.09", "", {}, false, texts::kCanceled, true},
    };
    for (const IdnRevisionCase& c : cases) {
        SCOPED_TRACE(c.name);
        visa.clearRules();
        visa.clearLog();
        fakes.messageBoxes.shown.clear();
        // Only the colon-prefixed running-image query goes silent; "diag:upd:rev? " after the
        // update still answers.
        visa.on(":diag:upd:rev? ", R::silent());
        useTarvik();
        job.header.imagerev = c.imagerev;
        job.header.revsAbove = c.revsAbove;
        job.header.excludedRevs = c.excludedRevs;
        if (c.olderWarning) fakes.messageBoxes.script(Answer::Cancel);
        EXPECT_EQ(run(), c.succeeds);
        EXPECT_EQ(job.tarvikUnit.revision, "a.01.00");
        EXPECT_EQ(result, c.succeeds ? texts::kSuccess : c.result);
        const std::vector<std::string> texts = boxTexts();
        // The older-version warning is recognised by the words "earlier version" in the first box.
        const bool warned = !texts.empty() && texts[0].find("earlier version") != std::string::npos;
        EXPECT_EQ(warned, c.olderWarning);
        if (warned) {
            EXPECT_NE(texts[0].find("unit's version of a.01.00."), std::string::npos);
        }
    }
}

// Declining the older warning gives the canceled text, and the run ends with the error drain
// "syst:err?" as its last command.
TEST_F(ProcedureTest, TarvikDeclinedOlderWarningIsACancel) {
    useTarvik();
    job.header.imagerev = "A.00.09";
    fakes.messageBoxes.script(Answer::Cancel);
    EXPECT_FALSE(run());
    EXPECT_EQ(result, "The firmware update is canceled");
    EXPECT_EQ(visa.commands().back(), "syst:err?");
    expectCleanEnd();
}

// reportStartResult returns its first status when nonzero, else its second, and shows nothing for
// 0 and 0: two boxes in all for the two failing calls. formatStepError with status 0 leaves the
// text unchanged.
TEST_F(ProcedureTest, StartResultAndStepErrorHelpers) {
    EXPECT_EQ(reportStartResult(job, 0, 0, "Download start failed."), 0);
    EXPECT_TRUE(fakes.messageBoxes.shown.empty());
    EXPECT_EQ(reportStartResult(job, 0, 7, "Download start failed."), 7);
    EXPECT_EQ(reportStartResult(job, -5, 7, "Download start failed."), -5);
    EXPECT_EQ(fakes.messageBoxes.shown.size(), 2u);

    std::string text = "kept";
    EXPECT_EQ(formatStepError(job, 0, text), 0);
    EXPECT_EQ(text, "kept");
}

}  // namespace
}  // namespace kestrova::testing
