/*
 * Runs the durnel update procedure against the ProcedureTest fixture's fake VISA session and
 * platform fakes. Each test then reads back the logged commands, the timeouts set, the boxes shown
 * and the result text. The tests cover the loader path for instrument images, the direct path for
 * update images and its RAM-based variant, and the failure text of each step. They also cover the
 * /b bypass, refused checks and the dispatch by method name. Most end with expectCleanEnd, so
 * those paths must pass the fixture's end-of-run checks whether they failed or not.
 */
#include <gtest/gtest.h>

#include "ProcedureFixture.h"
#include "update/OutcomeTexts.h"

namespace kestrova::testing {
namespace {

TEST_F(ProcedureTest, DurnelInstrumentImageGoesThroughTheLoaderAndAsksForPowerCycle) {
    useDurnel();
    EXPECT_TRUE(run());
    EXPECT_EQ(result, "The firmware update was successful.");
    // An instrument image sends the loader request once and ends without the final reboot, leaving
    // the power cycle to the user through the box.
    EXPECT_EQ(visa.countCommand(":diag:upd:reb"), 1);
    EXPECT_EQ(visa.countCommand(":diag:upd:start? 66, \"vx2040\",\"0\",0,0"), 1);
    EXPECT_EQ(visa.countCommand(":diag:upd:end? 4711"), 1);
    EXPECT_EQ(visa.countCommand(":diag:reboot"), 0);
    ASSERT_EQ(fakes.messageBoxes.shown.size(), 1u);
    const auto& box = fakes.messageBoxes.shown[0].request;
    EXPECT_EQ(box.text, "Please cycle power on the unit to complete the download.");
    EXPECT_EQ(box.caption, "Completing Download");
    EXPECT_EQ(box.icon, platform::Icon::Information);
    EXPECT_EQ(box.owner, platform::Owner::ManualDetectPage);
    // 5 s for the checks, 30 s for the loader request, 30 s after the last connection.
    EXPECT_NE(std::find(visa.timeouts.begin(), visa.timeouts.end(), 5000u), visa.timeouts.end());
    EXPECT_EQ(visa.timeouts.back(), 30000u);
    expectCleanEnd();
}

TEST_F(ProcedureTest, DurnelUpdateImageStaysOutOfTheLoaderAndReboots) {
    useDurnel();
    job.header.imagetype = "UpdateImage";
    EXPECT_TRUE(run());
    EXPECT_EQ(result, texts::kSuccess);
    EXPECT_EQ(visa.countCommand(":diag:upd:reb"), 0);
    // After the end command the unit is identified again and its checksum read before the reboot,
    // in exactly this order.
    EXPECT_EQ(commandsAfter(":diag:upd:end? 4711"),
              (std::vector<std::string>{"*idn?", "diag:upd:csum?", ":diag:reboot"}));
    EXPECT_TRUE(fakes.messageBoxes.shown.empty());
    expectCleanEnd();
}

TEST_F(ProcedureTest, DurnelRamBasedUpdateImageStartsWith177AndNeverReboots) {
    useDurnel("DurnelRAMBased");
    job.header.imagetype = "updateimage";
    for (int run = 0; run < 2; ++run) {  // a second Update with the same file runs it again
        visa.clearLog();
        EXPECT_TRUE(this->run());
        EXPECT_EQ(result, texts::kSuccess);
        EXPECT_TRUE(job.ramBased);
        // The RAM-based method name leaves the job's method as durnel and sets ramBased instead.
        EXPECT_EQ(job.header.updatemethod, "durnel");
        EXPECT_EQ(visa.countCommand(":diag:upd:reb"), 0);
        EXPECT_EQ(visa.countCommand(":diag:upd:start? 177, \"vx2040\",\"0\",0,0"), 1);
        EXPECT_EQ(visa.countCommand(":diag:reboot"), 0);
    }
    EXPECT_TRUE(fakes.messageBoxes.shown.empty());
    expectCleanEnd();

    // A new file forgets the RAM-based variant.
    job.reset();
    EXPECT_FALSE(job.ramBased);
}

TEST_F(ProcedureTest, WaitCursorIsOffDuringTheTransferOnly) {
    useDurnel();
    std::vector<bool> cursorDuringBlocks;
    std::vector<bool> cursorAtEnd;
    // The responder only records the wait cursor at block and end commands, and hands every
    // command on to the fixture's usual answers.
    visa.responder = [&](const std::string& command) -> std::optional<FakeVisa::Response> {
        if (command.rfind(":diag:update:block? ", 0) == 0) {
            cursorDuringBlocks.push_back(fakes.waitCursor.on);
        }
        if (command.rfind(":diag:upd:end? ", 0) == 0) cursorAtEnd.push_back(fakes.waitCursor.on);
        return respond(command);
    };
    EXPECT_TRUE(run());
    ASSERT_FALSE(cursorDuringBlocks.empty());
    // The cursor is off for every block sent, back on when the end is queried, and off again once
    // the run is over.
    EXPECT_EQ(cursorDuringBlocks, std::vector<bool>(cursorDuringBlocks.size(), false));
    EXPECT_EQ(cursorAtEnd, std::vector<bool>{true});
    EXPECT_FALSE(fakes.waitCursor.on);
}

struct DurnelFailure {
    const char* name;
    const char* prefix;  // the command whose answer changes
    FakeVisa::Response response;
    const char* result;
};

TEST_F(ProcedureTest, DurnelFailuresEndWithTheirTextAndACleanSession) {
    using R = FakeVisa::Response;
    const DurnelFailure cases[] = {
        {"loader request not written", ":diag:upd:reb", R::writeFails(io::kViErrorIo),
         "An error occurred during reboot."},
        {"start refused", ":diag:upd:start? ", R::line("3"), texts::kStartFailed},
        {"start not answered", ":diag:upd:start? ", R::silent(), texts::kStartFailed},
        {"block refused", ":diag:update:block? ", R::line("-1"), texts::kSendFailed},
        {"end refused", ":diag:upd:end? ", R::line("1"), texts::kFailedCyclePower},
    };
    for (const DurnelFailure& c : cases) {
        SCOPED_TRACE(c.name);
        // Rules, log, boxes and inLoader are reset so no case inherits another's answers or state;
        // only the command named by prefix answers differently.
        visa.clearRules();
        visa.clearLog();
        fakes.messageBoxes.shown.clear();
        inLoader = false;
        visa.on(c.prefix, c.response);
        useDurnel();
        EXPECT_FALSE(run());
        EXPECT_EQ(result, c.result);
        expectCleanEnd();
    }
}

TEST_F(ProcedureTest, DurnelStartFailureShowsItsBoxOnTheSheet) {
    visa.on(":diag:upd:start? ", FakeVisa::Response::line("12"));
    useDurnel();
    EXPECT_FALSE(run());
    ASSERT_EQ(fakes.messageBoxes.shown.size(), 1u);
    const auto& box = fakes.messageBoxes.shown[0].request;
    EXPECT_EQ(box.text, "Download start failed.");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.icon, platform::Icon::Exclamation);
    EXPECT_EQ(box.owner, platform::Owner::Sheet);
    // A refused start stops the run before the block size is asked for.
    EXPECT_EQ(visa.countCommand(":diag:upd:block:size?"), 0);
}

TEST_F(ProcedureTest, DurnelUnitThatStaysOutOfItsLoaderFails) {
    useDurnel();
    // Every command answers as usual except the loader request, which gets no answer, so the start
    // command is never sent.
    visa.responder = [this](const std::string& command) -> std::optional<FakeVisa::Response> {
        if (command == ":diag:upd:reb") return FakeVisa::Response::silent();  // ignored
        return respond(command);
    };
    EXPECT_FALSE(run());
    EXPECT_EQ(result, texts::kFailedCyclePower);
    EXPECT_EQ(visa.countCommand(":diag:upd:start? 66, \"vx2040\",\"0\",0,0"), 0);
    expectCleanEnd();
}

TEST_F(ProcedureTest, DurnelFinalRebootNotWrittenFails) {
    useDurnel();
    job.header.imagetype = "updateimage";
    visa.on(":diag:reboot", FakeVisa::Response::writeFails(io::kViErrorIo));
    EXPECT_FALSE(run());
    EXPECT_EQ(result, texts::kFailedCyclePower);
    expectCleanEnd();
}

TEST_F(ProcedureTest, NoInstrumentLeavesTheConnectionText) {
    useDurnel();
    visa.openStatusDefault = io::kViErrorResourceNotFound;
    EXPECT_FALSE(run());
    // rfind at position 0 tests that the result begins with the connection text; the library's own
    // error text follows it.
    EXPECT_EQ(result.rfind("No upgradeable instrument found. Interface GPIB0, Address 5, VISA I/O "
                           "library.\nI/O library error:  ",
                           0),
              0u)
        << result;
    // A failed open sends no command at all.
    EXPECT_TRUE(visa.commands().empty());
    expectCleanEnd();
}

TEST_F(ProcedureTest, BypassCancelSendsNothingAfterTheDrain) {
    useDurnel();
    fakes.program.arguments = "C:/Kestrova/kestrova.exe /B";
    fakes.messageBoxes.script(platform::Answer::Cancel);
    EXPECT_FALSE(run());
    EXPECT_EQ(result, "The firmware update is canceled");
    // The error queue read is the last command, so nothing more goes to the unit after the Cancel
    // answer.
    EXPECT_EQ(visa.commands().back(), "syst:err?");
    ASSERT_EQ(fakes.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(fakes.messageBoxes.shown[0].request.text, texts::kBypassWarning);
    EXPECT_EQ(fakes.messageBoxes.shown[0].request.icon, platform::Icon::Question);
    expectCleanEnd();
}

TEST_F(ProcedureTest, BypassOkSkipsTheChecks) {
    useDurnel();
    // With the bypass taken, the model check is skipped, so a file listing another model still
    // updates.
    job.header.models = {"OTHER"};
    fakes.program.arguments = "/b";
    EXPECT_TRUE(run());
    EXPECT_EQ(result, texts::kSuccess);
}

TEST_F(ProcedureTest, RefusedChecksEndTheRunWithTheirReason) {
    useDurnel();
    job.header.models = {"VX9999"};
    EXPECT_FALSE(run());
    // The reason names the model as identified, in lower case.
    EXPECT_EQ(result, "The firmware file does not support model vx2040.");
    EXPECT_EQ(visa.commands().back(), "syst:err?");
    expectCleanEnd();

    // Declining the older-version warning reads as a cancel.
    job.header.models = {"VX2040"};
    job.header.imagerev = "A.00.00";
    fakes.messageBoxes.script(platform::Answer::Cancel);
    EXPECT_FALSE(run());
    EXPECT_EQ(result, "The firmware update is canceled");
    expectCleanEnd();
}

// "loader_" comes out of a model the same way for the check and for the start command, also
// where removing one brings another together: the check judges the model the start names.
TEST_F(ProcedureTest, DurnelCheckJudgesTheModelTheStartNames) {
    // Removing "loader_" in any case from LOALOADER_DER_VX2040 leaves LOADER_VX2040, which holds
    // another one; both strings must come down to vx2040 for the start command and for the check.
    for (const char* idnModel : {"LOALOADER_DER_VX2040", "VX20LOALOADER_DER_40"}) {
        SCOPED_TRACE(idnModel);
        model = idnModel;
        visa.clearRules();
        visa.clearLog();
        useDurnel();
        job.header.imagetype = "updateimage";
        job.header.models = {"VX2040"};
        EXPECT_TRUE(run()) << result;
        EXPECT_EQ(visa.countCommand(":diag:upd:start? 66, \"vx2040\",\"0\",0,0"), 1);

        job.header.models = {"VX9999"};
        EXPECT_FALSE(run());
        EXPECT_EQ(result, "The firmware file does not support model vx2040.");
    }
}

TEST_F(ProcedureTest, DispatcherChoosesByMethodInAnyCase) {
    // An upper-case method name reaches the durnel procedure, not its RAM-based variant.
    useDurnel("DURNEL");
    EXPECT_TRUE(run());
    EXPECT_FALSE(job.ramBased);
    EXPECT_EQ(visa.countCommand(":diag:upd:reb"), 1);
}

TEST_F(ProcedureTest, MethodWithoutProcedureSendsNothingAndSaysWhy) {
    job.header.updatemethod = "pelvorandrim";
    EXPECT_FALSE(run());
    EXPECT_EQ(result,
              "The firmware update failed.  This program has no update procedure for the update "
              "method \"pelvorandrim\".");
    // An unknown method is refused before any session is opened.
    EXPECT_TRUE(visa.loadAttempts.empty());
    EXPECT_TRUE(visa.commands().empty());
}

}  // namespace
}  // namespace kestrova::testing
