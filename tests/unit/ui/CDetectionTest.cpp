// The communication method page: the methods a file supports, and the remembered choice.
#include <gtest/gtest.h>

#include "ScriptedWizard.h"
#include "wizard/pages/StringTable.h"

namespace kestrova::ui {
namespace {

using testing::ScriptedWizard;
using Page = CDetection;

// supportedio as the file's header gives it, the list items expected, the method then chosen, and
// the name shown for it.
struct FirstVisit {
    const char* supportedio;
    std::vector<std::string> items;
    int method;
    const char* name;
};

class CommMethodFirstVisit : public ::testing::TestWithParam<FirstVisit> {};

TEST_P(CommMethodFirstVisit, OffersTheFilesMethodsAndChoosesTheFirst) {
    const FirstVisit& c = GetParam();
    ScriptedWizard w;
    w.toCommMethodPage(c.supportedio);
    EXPECT_EQ(w.active().items(Page::kMethodList), c.items);
    // The first item is selected, or nothing when the list is empty.
    EXPECT_EQ(w.active().selectedText(Page::kMethodList), c.items.empty() ? "" : c.items[0]);
    EXPECT_EQ(w.job().commMethod, c.method);
    EXPECT_EQ(w.active().text(Page::kMethodName), c.name);
    // The hint shows string 2 only when a method name is shown.
    EXPECT_EQ(w.active().text(Page::kHint), *c.name ? loadString(2) : "");
    // Page 3 follows even when the job has kCommNone.
    w.next();  // always allowed, even with no method
    EXPECT_EQ(w.activeIndex(), 3);
}

// Items always appear in the order GPIB, LAN, USB, whatever the order in supportedio. Commas and
// spaces both separate methods, "wlanx" still yields LAN, and "serial" yields no method.
INSTANTIATE_TEST_SUITE_P(
    SupportedIo, CommMethodFirstVisit,
    ::testing::Values(FirstVisit{"gpib,lan,usb", {"GPIB", "LAN", "USB"}, kCommGpib, "GPIB"},
                      FirstVisit{"usb,lan,gpib", {"GPIB", "LAN", "USB"}, kCommGpib, "GPIB"},
                      FirstVisit{"usb", {"USB"}, kCommUsb, "Universal Serial Bus"},
                      FirstVisit{"lan usb", {"LAN", "USB"}, kCommLan, "Local Area Network"},
                      FirstVisit{"wlanx", {"LAN"}, kCommLan, "Local Area Network"},
                      FirstVisit{"serial", {}, kCommNone, ""}));

// After Back, the file is switched to one that supports only GPIB. The new list shows GPIB
// unselected, while the job keeps LAN and the name still reads Local Area Network until the user
// picks GPIB.
TEST(CommMethodPageTest, TheUsersChoiceSurvivesAFileThatNoLongerSupportsIt) {
    ScriptedWizard w;
    w.toCommMethodPage("gpib,lan,usb");
    ASSERT_TRUE(w.active().choose(Page::kMethodList, "LAN"));
    EXPECT_EQ(w.job().commMethod, kCommLan);
    w.back();
    w.job().filePath = "/work/firmware/gpib-only.xs";
    w.job().header.supportedio = "gpib";
    w.next();
    EXPECT_EQ(w.active().items(Page::kMethodList), std::vector<std::string>{"GPIB"});
    EXPECT_EQ(w.active().selectedItem(Page::kMethodList), -1);
    EXPECT_EQ(w.job().commMethod, kCommLan);
    EXPECT_EQ(w.active().text(Page::kMethodName), "Local Area Network");
    ASSERT_TRUE(w.active().choose(Page::kMethodList, "GPIB"));
    EXPECT_EQ(w.job().commMethod, kCommGpib);
    EXPECT_EQ(w.active().text(Page::kMethodName), "GPIB");
}

// Going on to the next page and back must keep USB selected and the job's method unchanged.
TEST(CommMethodPageTest, ARevisitSelectsTheRememberedChoice) {
    ScriptedWizard w;
    w.toCommMethodPage("gpib,lan,usb");
    ASSERT_TRUE(w.active().choose(Page::kMethodList, "USB"));
    w.next();
    w.back();
    EXPECT_EQ(w.active().selectedText(Page::kMethodList), "USB");
    EXPECT_EQ(w.job().commMethod, kCommUsb);
    EXPECT_EQ(w.active().text(Page::kMethodName), "Universal Serial Bus");
}

}  // namespace
}  // namespace kestrova::ui
