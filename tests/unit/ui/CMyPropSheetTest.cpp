// The sheet's side of the pages: page order with the buttons each page posts, the sheet's
// Cancel, help, and a file named on the command line.
#include <gtest/gtest.h>

#include "ScriptedWizard.h"
#include "wizard/pages/HelpViewer.h"
#include "wizard/pages/WizardButtons.h"

namespace kestrova::ui {
namespace {

using testing::ScriptedWizard;

TEST(CMyPropSheetTest, PagesPostTheirButtonsAndShowCancelOnThePagesThatHaveIt) {
    ScriptedWizard w;
    EXPECT_EQ(w.job().commMethod, kCommNone);
    EXPECT_TRUE(w.job().idle);
    EXPECT_TRUE(w.cancelShown);
    w.toCommMethodPage("gpib,lan,usb");
    w.next();
    EXPECT_EQ(w.activeIndex(), 3);
    EXPECT_FALSE(w.cancelShown);
    w.back();
    EXPECT_TRUE(w.cancelShown);
    w.back();
    w.back();
    EXPECT_EQ(w.posted, (std::vector<int>{2, 3, 3, 5, 3, 3, 2}));
}

TEST(CMyPropSheetTest, HelpOnEveryPageOpensTheOneTopicAndOtherContextsNothing) {
    ScriptedWizard w;
    w.pressHelp();
    w.next();
    w.pressHelp();
    w.toCommMethodPage("usb");
    w.pressHelp();
    w.next();
    w.pressHelp();
    EXPECT_EQ(w.help.requests,
              std::vector<std::string>(4, "/opt/kestrova/bin/KestrovaHelp.chm::Kestrovahtml.htm"));
    for (unsigned context : {0x20000u, 0x20085u, 0x20087u, 0x10081u}) w.sheet().winHelp(context, 0);
    EXPECT_EQ(w.help.requests.size(), 4u);
}

// The topic lies in the program's folder, whichever separator the system's paths use.
TEST(CMyPropSheetTest, HelpRequestNamesTheProgramsFolder) {
    struct Case {
        const char* program;
        const char* folder;
    };
    const Case cases[] = {
        {"/opt/kestrova/bin/kestrova", "/opt/kestrova/bin"},
        {"kestrova", "kestrova"},
        {"/kestrova", "/kestrova"},
#ifdef _WIN32
        {"C:\\Program Files\\Kestrova\\kestrova.exe", "C:\\Program Files\\Kestrova"},
        {"C:\\Kestrova/bin\\kestrova.exe", "C:\\Kestrova/bin"},
#else
        {"/opt/a\\b/kestrova", "/opt/a\\b"},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(helpRequestFor(c.program),
                  std::string(c.folder) + "/KestrovaHelp.chm::Kestrovahtml.htm")
            << c.program;
    }
}

// The sheet may carry a pressed button out later: the file waits for its page.
TEST(CMyPropSheetTest, AFileOnTheCommandLineOpensOnceTheFilePageIsActive) {
    ScriptedWizard w;
    const std::string file = std::string(KESTROVA_SAMPLES) + "/tarvik-update.xs";
    w.sheet().openFileAtStart(file);
    EXPECT_EQ(w.activeIndex(), 0);
    EXPECT_TRUE(w.job().filePath.empty());
    w.processMessages();
    ASSERT_EQ(w.activeIndex(), 1);
    EXPECT_EQ(w.active().text(CFileSelection::kPath), file);
    EXPECT_TRUE(w.sheet().fileSelection.fileAccepted());
    EXPECT_TRUE(w.files.requests.empty());
}

}  // namespace
}  // namespace kestrova::ui
