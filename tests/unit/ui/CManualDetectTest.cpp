// The manual detection page: layouts per method, the up-down ranges, Update with its
// messages, and the page while an update runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "ScriptedWizard.h"
#include "wizard/pages/WizardButtons.h"

namespace kestrova::ui {
namespace {

using platform::Answer;
using platform::Buttons;
using platform::Icon;
using platform::Owner;
using testing::ScriptedWizard;
using Page = CManualDetect;

// Every control whose visibility depends on the method. shownFields reports ids in this order, so
// each expected list must follow it.
const std::vector<int> kFields = {
    Page::kInterfaceLabel, Page::kGpibInterface,      Page::kGpibInterfaceUpDown,
    Page::kLanInterface,   Page::kLanInterfaceUpDown, Page::kAddressLabel,
    Page::kGpibAddress,    Page::kGpibAddressUpDown,  Page::kPrompt,
    Page::kUsbId,          Page::kMachineName,        Page::kInstrSuffix};
// Given as raw control ids, it must match shownFields for the GPIB layout, in kFields order.
const std::vector<int> kGpibFields = {1049, 1013, 1016, 1044, 1014, 1017};

// Filters kFields by visibility and keeps their order, so a comparison checks both which fields
// show and their sequence.
std::vector<int> shownFields(testing::ScriptedDialog& page) {
    std::vector<int> shown;
    for (int id : kFields) {
        if (page.shown(id)) shown.push_back(id);
    }
    return shown;
}

// What the rest of the vector holds after the first `from` values.
std::vector<int> since(const std::vector<int>& values, std::size_t from) {
    // `from` must not exceed values.size(). For example, {2, 3, 5} with from 1 gives {3, 5}.
    return {values.begin() + static_cast<std::ptrdiff_t>(from), values.end()};
}

// One method's expected layout: the control ids that should show, and the prompt text.
struct Layout {
    int method;
    std::vector<int> shown;
    const char* prompt;
};

class ManualPageLayout : public ::testing::TestWithParam<Layout> {};

// The revision "A.02.00", the "::INSTR" suffix and the single VISA library are the same for every
// method. Cancel is hidden on this page, and the last posted buttons are Back with Finish.
TEST_P(ManualPageLayout, ShowsTheFieldsOfTheMethod) {
    ScriptedWizard w;
    w.toManualPage(GetParam().method);
    testing::ScriptedDialog& page = w.active();
    EXPECT_EQ(shownFields(page), GetParam().shown);
    EXPECT_EQ(page.text(Page::kPrompt), GetParam().prompt);
    EXPECT_EQ(page.text(Page::kUpdateToRevision), "A.02.00");
    EXPECT_EQ(page.text(Page::kInstrSuffix), "::INSTR");
    EXPECT_TRUE(page.shown(Page::kUpdate));
    EXPECT_EQ(page.items(Page::kLibrary), std::vector<std::string>{"VISA"});
    EXPECT_EQ(page.text(Page::kLibrary), "VISA");
    EXPECT_FALSE(w.cancelShown);
    EXPECT_EQ(w.posted.back(), kWizBack | kWizFinish);
}

// The GPIB layout has an empty prompt, while LAN and USB each show their own prompt.
INSTANTIATE_TEST_SUITE_P(
    Methods, ManualPageLayout,
    ::testing::Values(Layout{kCommGpib, kGpibFields, ""},
                      Layout{
                          kCommLan, {1049, 1032, 1047, 1035, 1052, 1051}, "Enter Machine Name/IP"},
                      Layout{kCommUsb, {1035, 1036}, "Enter USB Id or alias"}));

// Presses the up-down `upDown` by `delta`, `times` times, and expects `shown` in the edit control
// `edit`.
struct Steps {
    int method;
    int upDown;
    int edit;
    int delta;
    int times;
    const char* shown;
};

class ManualPageUpDown : public ::testing::TestWithParam<Steps> {};

TEST_P(ManualPageUpDown, StepsWithinItsRange) {
    const Steps& s = GetParam();
    ScriptedWizard w;
    w.toManualPage(s.method);
    for (int i = 0; i < s.times; ++i) w.active().step(s.upDown, s.delta);
    EXPECT_EQ(w.active().text(s.edit), s.shown);
}

// The cases trace the ranges. The GPIB address starts at 5, so one step up gives "6"; 40 steps
// stop at 30 going up and at 0 going down. The GPIB interface stops at GPIB99 and GPIB0, and the
// LAN interface at TCPIP0 and TCPIP25.
INSTANTIATE_TEST_SUITE_P(
    Ranges, ManualPageUpDown,
    ::testing::Values(
        Steps{kCommGpib, Page::kGpibAddressUpDown, Page::kGpibAddress, +1, 1, "6"},
        Steps{kCommGpib, Page::kGpibAddressUpDown, Page::kGpibAddress, +1, 40, "30"},
        Steps{kCommGpib, Page::kGpibAddressUpDown, Page::kGpibAddress, -1, 40, "0"},
        Steps{kCommGpib, Page::kGpibInterfaceUpDown, Page::kGpibInterface, +1, 120, "GPIB99"},
        Steps{kCommGpib, Page::kGpibInterfaceUpDown, Page::kGpibInterface, -1, 3, "GPIB0"},
        Steps{kCommLan, Page::kLanInterfaceUpDown, Page::kLanInterface, -1, 3, "TCPIP0"},
        Steps{kCommLan, Page::kLanInterfaceUpDown, Page::kLanInterface, +1, 40, "TCPIP25"}));

// A method whose required text field is left blank, with the box text expected on Update.
struct Missing {
    int method;
    const char* message;
};

class ManualPageMissingField : public ::testing::TestWithParam<Missing> {};

// GPIB is not listed because its fields start filled. The posted count is taken first so that
// `since` sees only what Update posted: Finish disabled, then Back with Finish again, even though
// nothing runs.
TEST_P(ManualPageMissingField, UpdateAsksForItAndRunsNothing) {
    ScriptedWizard w;
    w.toManualPage(GetParam().method);
    const std::size_t posted = w.posted.size();
    ASSERT_TRUE(w.active().click(Page::kUpdate));
    EXPECT_EQ(w.boxTexts(), std::vector<std::string>{GetParam().message});
    const auto& box = w.scripted.messageBoxes.shown[0].request;
    EXPECT_EQ(box.caption, "Information Required");
    EXPECT_EQ(box.icon, Icon::Exclamation);
    EXPECT_EQ(box.buttons, Buttons::Ok);
    EXPECT_EQ(box.owner, Owner::ManualDetectPage);
    EXPECT_TRUE(w.dispatcher.calls.empty());
    EXPECT_EQ(w.active().text(Page::kResults), "");
    EXPECT_EQ(since(w.posted, posted),
              (std::vector<int>{kWizDisabledFinish, kWizBack | kWizFinish}));
    EXPECT_TRUE(w.job().idle);
    EXPECT_TRUE(w.active().isEnabled(Page::kUpdate));
}

INSTANTIATE_TEST_SUITE_P(Methods, ManualPageMissingField,
                         ::testing::Values(Missing{kCommUsb, "Please enter the USB Id or alias."},
                                           Missing{kCommLan,
                                                   "Please enter the Machine Name or IP."}));

// A method and the text typed for it, with the interface name and address the dispatcher must
// receive.
struct Job {
    int method;
    const char* typed;
    const char* interfaceName;
    const char* address;
};

class ManualPageUpdate : public ::testing::TestWithParam<Job> {};

// Yes is scripted before the click, so that the confirmation box consumes it.
TEST_P(ManualPageUpdate, HandsTheJobToTheDispatcherAfterTheConfirmation) {
    const Job& job = GetParam();
    ScriptedWizard w;
    w.toManualPage(job.method);
    if (job.method == kCommLan) w.active().type(Page::kMachineName, job.typed);
    if (job.method == kCommUsb) w.active().type(Page::kUsbId, job.typed);
    w.scripted.messageBoxes.script(Answer::Yes);
    ASSERT_TRUE(w.active().click(Page::kUpdate));
    EXPECT_EQ(w.boxTexts(), std::vector<std::string>{"Are you sure you want to update the unit?"});
    const auto& box = w.scripted.messageBoxes.shown[0].request;
    EXPECT_EQ(box.caption, "Confirm Firmware Update");
    EXPECT_EQ(box.buttons, Buttons::YesNo);
    EXPECT_EQ(box.icon, Icon::Question);
    ASSERT_EQ(w.dispatcher.calls.size(), 1u);
    EXPECT_EQ(w.dispatcher.calls[0].interfaceName, job.interfaceName);
    EXPECT_EQ(w.dispatcher.calls[0].address, job.address);
    EXPECT_EQ(w.active().text(Page::kResults), "The firmware update was successful.");
}

// "tcpip3::…::instr" in lower case is split into TCPIP3 and an address without the prefix or
// suffix. "TCPIP26::host::INSTR", past the TCPIP25 ceiling, goes through whole with TCPIP0. A USB
// resource is passed whole, with USB0 as the interface.
INSTANTIATE_TEST_SUITE_P(
    Methods, ManualPageUpdate,
    ::testing::Values(Job{kCommGpib, "", "GPIB0", "5"},
                      Job{kCommLan, "127.0.0.1::hislip0,4880", "TCPIP0", "127.0.0.1::hislip0,4880"},
                      Job{kCommLan, " ", "TCPIP0", " "},  // one blank is not empty
                      Job{kCommLan, "tcpip3::10.0.0.5::inst0::instr", "TCPIP3", "10.0.0.5::inst0"},
                      Job{kCommLan, "TCPIP26::host::INSTR", "TCPIP0", "TCPIP26::host::INSTR"},
                      Job{kCommUsb, "USB0::0x1AB1::0x04CE::SIM0001::INSTR", "USB0",
                          "USB0::0x1AB1::0x04CE::SIM0001::INSTR"}));

// Each prefix is typed, up to all but the last character. Until the resource is complete the text
// stays exactly as typed and is not split. Only the full text moves its interface into the
// up-down.
TEST(ManualPageTest, ATypedLanResourceFillsTheFieldsOnceComplete) {
    ScriptedWizard w;
    w.toManualPage(kCommLan);
    const std::string resource = "TCPIP2::host::hislip0::INSTR";
    for (std::size_t length = 1; length < resource.size(); ++length) {
        w.active().type(Page::kMachineName, resource.substr(0, length));
    }
    EXPECT_EQ(w.active().text(Page::kMachineName), resource.substr(0, resource.size() - 1));
    w.active().type(Page::kMachineName, resource);
    EXPECT_EQ(w.active().text(Page::kLanInterface), "TCPIP2");
    EXPECT_EQ(w.active().text(Page::kMachineName), "host::hislip0");
    w.active().step(Page::kLanInterfaceUpDown, +1);  // goes on from the typed interface
    EXPECT_EQ(w.active().text(Page::kLanInterface), "TCPIP3");
}

// Seven steps take GPIB0 to GPIB7. Twelve steps down from 5 stop at 0, and one up gives 1. No
// answer is scripted, yet the dispatcher is expected to run once.
TEST(ManualPageTest, TheSteppedInterfaceAndAddressAreTheJobs) {
    ScriptedWizard w;
    w.toManualPage(kCommGpib);
    for (int i = 0; i < 7; ++i) w.active().step(Page::kGpibInterfaceUpDown, +1);
    for (int i = 0; i < 12; ++i) w.active().step(Page::kGpibAddressUpDown, -1);
    w.active().step(Page::kGpibAddressUpDown, +1);
    ASSERT_TRUE(w.active().click(Page::kUpdate));
    ASSERT_EQ(w.dispatcher.calls.size(), 1u);
    EXPECT_EQ(w.dispatcher.calls[0].interfaceName, "GPIB7");
    EXPECT_EQ(w.dispatcher.calls[0].address, "1");
}

// Answering No shows the canceled text in the results, and the job returns to idle without a
// dispatcher call.
TEST(ManualPageTest, AnsweringNoCancelsTheUpdate) {
    ScriptedWizard w;
    w.toManualPage(kCommGpib);
    w.scripted.messageBoxes.script(Answer::No);
    w.active().click(Page::kUpdate);
    EXPECT_TRUE(w.dispatcher.calls.empty());
    EXPECT_EQ(w.active().text(Page::kResults), "The firmware update is canceled");
    EXPECT_TRUE(w.job().idle);
}

// Each newline in the dispatcher's result becomes one space in the results box.
TEST(ManualPageTest, AResultOfSeveralLinesShowsOnOneLine) {
    ScriptedWizard w;
    w.toManualPage(kCommGpib);
    w.dispatcher.result = "-1073807339\nI/O library error:\nTimeout expired.";
    w.active().click(Page::kUpdate);
    EXPECT_EQ(w.active().text(Page::kResults), "-1073807339 I/O library error: Timeout expired.");
}

// While the update runs, the user can do nothing to the wizard: every input is off, all the
// wizard buttons are off, cancel is refused and input is thrown away. Afterwards everything
// is as it was, the keyboard on the Update button again.
class ManualPageDuringUpdate : public ::testing::TestWithParam<int> {};

// Text is typed for both LAN and USB so that each method has its required field filled. Focus is
// set on Update before the click, so the check afterwards shows it returns there.
TEST_P(ManualPageDuringUpdate, EveryInputWaitsAndNothingGivenMeanwhileIsKept) {
    ScriptedWizard w;
    w.toManualPage(GetParam());
    testing::ScriptedDialog& page = w.active();
    page.type(Page::kMachineName, "host");
    page.type(Page::kUsbId, "USB0::1::2::3::INSTR");
    const std::vector<int> inputs = {Page::kLibrary,
                                     Page::kGpibInterface,
                                     Page::kGpibInterfaceUpDown,
                                     Page::kLanInterface,
                                     Page::kLanInterfaceUpDown,
                                     Page::kGpibAddress,
                                     Page::kGpibAddressUpDown,
                                     Page::kUsbId,
                                     Page::kMachineName,
                                     Page::kUpdate};
    std::vector<int> enabledDuring;
    bool idleDuring = true;
    bool cancelDuring = true;
    bool blockedDuring = false;
    int buttonsDuring = 0;
    bool anyInputTaken = false;
    // Runs inside the dispatcher call and records the page state while the update is in progress.
    w.dispatcher.during = [&](UpdateJob& job) {
        idleDuring = job.idle;
        for (int id : inputs) {
            if (page.isEnabled(id)) enabledDuring.push_back(id);
        }
        buttonsDuring = w.posted.back();
        blockedDuring = w.inputBlocked;
        cancelDuring = w.cancel();
        // The || stops at the first input taken, so false means all four attempts were refused.
        anyInputTaken = page.click(Page::kUpdate) || page.type(Page::kMachineName, "other") ||
                        page.step(Page::kGpibAddressUpDown, +1) ||
                        page.choose(Page::kLibrary, "VISA");
    };
    page.focus(Page::kUpdate);
    ASSERT_TRUE(page.click(Page::kUpdate));

    EXPECT_FALSE(idleDuring);
    EXPECT_EQ(enabledDuring, std::vector<int>{});
    EXPECT_EQ(buttonsDuring, kWizDisabledFinish);
    EXPECT_TRUE(blockedDuring);
    EXPECT_FALSE(cancelDuring);
    EXPECT_FALSE(anyInputTaken);
    EXPECT_EQ(w.dispatcher.calls.size(), 1u);

    for (int id : inputs) EXPECT_TRUE(page.isEnabled(id)) << id;
    // Exactly one block of input and one release, in that order.
    EXPECT_EQ(w.inputBlocks, (std::vector<bool>{true, false}));
    EXPECT_EQ(w.posted.back(), kWizBack | kWizFinish);
    EXPECT_TRUE(w.job().idle);
    EXPECT_TRUE(w.cancel());
    EXPECT_EQ(page.focusedControl(), Page::kUpdate);
}

INSTANTIATE_TEST_SUITE_P(Methods, ManualPageDuringUpdate,
                         ::testing::Values(kCommGpib, kCommLan, kCommUsb));

// Answering No to Finish returns false and posts no buttons, so the posted list is unchanged. A
// later Yes lets Finish through.
TEST(ManualPageTest, FinishAsksAndNoKeepsTheWizard) {
    ScriptedWizard w;
    w.toManualPage(kCommLan);
    const std::vector<int> posted = w.posted;
    w.scripted.messageBoxes.script(Answer::No);
    EXPECT_FALSE(w.finish());
    EXPECT_EQ(w.posted, posted);
    const auto& box = w.scripted.messageBoxes.shown.back().request;
    EXPECT_EQ(box.text, "Are you sure you want to close the utility?");
    EXPECT_EQ(box.caption, "Confirm Closing Utility");
    EXPECT_EQ(box.buttons, Buttons::YesNo);
    EXPECT_EQ(box.icon, Icon::Question);
    EXPECT_EQ(box.owner, Owner::ManualDetectPage);
    w.scripted.messageBoxes.script(Answer::Yes);
    EXPECT_TRUE(w.finish());
}

// Going back to the method page to choose GPIB sets the GPIB labels. The machine name typed
// earlier survives the round trip back to LAN.
TEST(ManualPageTest, ChangingFromLanToGpibShowsTheGpibFieldsAndKeepsTheMachineName) {
    ScriptedWizard w;
    w.toManualPage(kCommLan);
    w.active().type(Page::kMachineName, "bench-7");
    w.back();
    w.active().choose(CDetection::kMethodList, "GPIB");
    w.next();
    EXPECT_EQ(shownFields(w.active()), kGpibFields);
    EXPECT_EQ(w.active().text(Page::kInterfaceLabel), "Interface Name");
    EXPECT_EQ(w.active().text(Page::kAddressLabel), "GPIB Address");
    w.back();
    w.active().choose(CDetection::kMethodList, "LAN");
    w.next();
    EXPECT_EQ(w.active().text(Page::kMachineName), "bench-7");
}

// A method list of only "serial" leaves commMethod at kCommNone. The page then keeps the GPIB
// fields with an empty address label, and Update uses GPIB0 and address 5.
TEST(ManualPageTest, NoMethodChosenKeepsTheTemplatesGpibFieldsAndUpdatesOverGpib) {
    ScriptedWizard w;
    w.toCommMethodPage("serial");
    ASSERT_EQ(w.job().commMethod, kCommNone);
    w.next();
    EXPECT_EQ(shownFields(w.active()), kGpibFields);
    EXPECT_EQ(w.active().text(Page::kAddressLabel), "");
    w.active().click(Page::kUpdate);
    ASSERT_EQ(w.dispatcher.calls.size(), 1u);
    EXPECT_EQ(w.dispatcher.calls[0].interfaceName, "GPIB0");
    EXPECT_EQ(w.dispatcher.calls[0].address, "5");
}

// After going back two pages, the header's revision is changed. The next visit must show the new
// revision and an empty results box.
TEST(ManualPageTest, ARevisitClearsTheResultsAndShowsTheFilesRevision) {
    ScriptedWizard w;
    w.toManualPage(kCommGpib);
    w.scripted.messageBoxes.script(Answer::No);
    w.active().click(Page::kUpdate);
    w.back();
    w.back();
    w.job().header.imagerev = "B.03.00";
    w.next();
    w.next();
    EXPECT_EQ(w.active().text(Page::kResults), "");
    EXPECT_EQ(w.active().text(Page::kUpdateToRevision), "B.03.00");
}

// The status line under the results says what the engine waits for while it runs, and after
// it a plain sentence for a raw status code or the summary of a success; the results box
// keeps the prescribed text either way.
TEST(ManualPageTest, TheStatusLineFollowsTheEngineAndExplainsTheOutcome) {
    // A dispatcher result, whether it succeeds, and the status line expected once the update is
    // over.
    const struct {
        const char* result;
        bool succeeds;
        const char* statusAfter;
    } cases[] = {
        {"The firmware update was successful.", true,
         "VX2040 SIM0001: A.01.00 -> A.02.00 in 0:42."},
        {"Unable to read. VI_ERROR_TMO: Timeout expired before operation completed.", false,
         "The unit did not answer in time: it may be busy, switched off, or no longer "
         "connected."},
        {"The firmware update failed.", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        // A fresh wizard for each case, so no status text carries over between cases.
        ScriptedWizard w;
        w.toManualPage(kCommLan);
        w.active().type(Page::kMachineName, "bench");
        w.dispatcher.result = c.result;
        w.dispatcher.succeeds = c.succeeds;
        std::vector<std::string> during;
        // Reports two activities through the job's platform and reads the status line after each.
        // It then fills in the unit's earlier model, serial and revision that the success summary
        // names.
        w.dispatcher.during = [&](UpdateJob& job) {
            platform::Activity activity;
            activity.kind = platform::Activity::Kind::Connecting;
            activity.resource = "TCPIP0::bench::INSTR";
            activity.attempt = 2;
            activity.limit = 3;
            job.platform().activity->report(activity);
            during.push_back(w.active().text(Page::kStatusLine));
            activity.kind = platform::Activity::Kind::AwaitingBlock;
            activity.block = 812;
            job.platform().activity->report(activity);
            during.push_back(w.active().text(Page::kStatusLine));
            job.unitBefore.model = "VX2040";
            job.unitBefore.serial = "SIM0001";
            job.unitBefore.revision = "A.01.00";
            // Adding 42'000 to the clock during the run yields "0:42" in the summary.
            w.scripted.clock.now += 42'000;
        };
        ASSERT_TRUE(w.active().click(Page::kUpdate));
        EXPECT_EQ(during, (std::vector<std::string>{
                              "Connecting to TCPIP0::bench::INSTR (attempt 2 of 3) ...",
                              "Waiting for the unit to answer block 812 ..."}));
        EXPECT_EQ(w.active().text(Page::kResults), c.result);
        EXPECT_EQ(w.active().text(Page::kStatusLine), c.statusAfter);
        // Nothing listens once the update is over, and a new visit starts with an empty line.
        platform::Activity late;
        w.job().platform().activity->report(late);
        EXPECT_EQ(w.active().text(Page::kStatusLine), c.statusAfter);
        // Back followed by Next revisits the page, which must start with an empty status line.
        w.back();
        w.next();
        EXPECT_EQ(w.active().text(Page::kStatusLine), "");
    }
}

}  // namespace
}  // namespace kestrova::ui
