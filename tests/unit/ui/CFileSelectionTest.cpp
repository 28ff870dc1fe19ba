// The firmware file page: Browse, reading and checking, and the way on to Next.
#include <gtest/gtest.h>

#include "ScriptedWizard.h"

namespace kestrova::ui {
namespace {

using platform::Buttons;
using platform::Icon;
using platform::Owner;
using testing::ScriptedDialog;
using testing::ScriptedWizard;
using Page = CFileSelection;

// The sample that RejectedFile first asserts as accepted, so that a rejection can be shown to
// clear an earlier good file and not just a blank page.
const std::string kSample = std::string(KESTROVA_SAMPLES) + "/tarvik-update.xs";
// Joins the fixtures folder and the name with one "/", so fixture("x.xs") gives
// KESTROVA_UI_FIXTURES + "/x.xs". The folder part of such a path is what a later Browse is
// expected to open in.
std::string fixture(const char* name) {
    return std::string(KESTROVA_UI_FIXTURES) + "/" + name;
}

// The constructor steps the wizard once with Next, so every test starts on the file page, which
// activeIndex() reports as 1.
struct FilePage : ::testing::Test {
    FilePage() { w.next(); }
    // Queues the file dialog's answer before clicking Browse, because the click takes the answer
    // that is already queued. std::nullopt stands for the user cancelling the dialog.
    void browse(std::optional<std::string> answer) {
        w.files.answers.push_back(std::move(answer));
        w.active().click(Page::kBrowse);
    }
    // Checks the page controls and the job together, so a file that leaves its path or models in
    // either one counts as not empty.
    bool pageIsEmpty() {
        ScriptedDialog& d = w.active();
        return d.text(Page::kPath).empty() && d.text(Page::kRevision).empty() &&
               d.text(Page::kDescription).empty() && d.items(Page::kModels).empty() &&
               w.job().filePath.empty() && w.job().header.models.empty();
    }
    ScriptedWizard w;
};

// When the dialog is cancelled, Next stays on page 1 and shows one Information Required box, owned
// by the file page.
TEST_F(FilePage, CancellingTheFirstDialogLeavesThePageEmptyAndNextAsksForAFile) {
    browse(std::nullopt);
    EXPECT_TRUE(pageIsEmpty());
    w.next();
    EXPECT_EQ(w.activeIndex(), 1);
    ASSERT_EQ(w.scripted.messageBoxes.shown.size(), 1u);
    const auto& box = w.scripted.messageBoxes.shown[0].request;
    EXPECT_EQ(box.text, "Please select a file.");
    EXPECT_EQ(box.caption, "Information Required");
    EXPECT_EQ(box.icon, Icon::Exclamation);
    EXPECT_EQ(box.buttons, Buttons::Ok);
    EXPECT_EQ(box.owner, Owner::FileSelectionPage);
}

// The fixture lists its models out of sorted order, and the list must keep the file's order. With
// no file chosen yet, the dialog opens in the configured folder "/work/firmware".
TEST_F(FilePage, AnAcceptedFileIsShownWithItsModelsInFileOrderAndLetsTheWizardGoOn) {
    browse(fixture("models-out-of-order.xs"));
    ASSERT_EQ(w.files.requests.size(), 1u);
    const FileOpenRequest& r = w.files.requests[0];
    EXPECT_EQ(r.defaultExtension, "xs");
    EXPECT_EQ(r.filter, "Firmware files (*.xs) | *.xs| All files (*.*) | *.*||");
    EXPECT_EQ(r.initialFolder, "/work/firmware");
    EXPECT_TRUE(r.fileMustExist && r.hideReadOnly);
    EXPECT_EQ(w.files.owners[0], Owner::FileSelectionPage);

    EXPECT_TRUE(w.scripted.messageBoxes.shown.empty());
    EXPECT_EQ(w.active().text(Page::kPath), fixture("models-out-of-order.xs"));
    EXPECT_EQ(w.active().items(Page::kModels),
              (std::vector<std::string>{"VX2060", "VX2040", "AB100"}));
    // The next check keeps this equality from passing on two empty strings.
    EXPECT_EQ(w.active().text(Page::kRevision), w.job().header.imagerev);
    EXPECT_FALSE(w.job().header.imagerev.empty());
    EXPECT_EQ(w.active().text(Page::kDescription), w.job().header.updatedescription);
    w.next();
    EXPECT_EQ(w.activeIndex(), 2);
}

// A file that the page must refuse, with the exact text of the Error box it must show.
struct Rejected {
    std::string file;
    std::string message;
};

class RejectedFile : public FilePage, public ::testing::WithParamInterface<Rejected> {};

// The accepted sample shows no box, so the only box recorded is the rejection. Its caption can
// therefore be read at index 0.
TEST_P(RejectedFile, LeavesNoTraceAndNextAsksForAFile) {
    browse(kSample);
    ASSERT_TRUE(w.sheet().fileSelection.fileAccepted());
    browse(GetParam().file);
    EXPECT_EQ(w.boxTexts(), std::vector<std::string>{GetParam().message});
    EXPECT_EQ(w.scripted.messageBoxes.shown[0].request.caption, "Error");
    EXPECT_TRUE(pageIsEmpty());
    w.next();
    EXPECT_EQ(w.activeIndex(), 1);
    // After Next, the newest box is the request for a file, which follows the error box.
    EXPECT_EQ(w.boxTexts().back(), "Please select a file.");
}

// Covers three refusals: a file too new for the utility, content that is not firmware, and a path
// that cannot be opened.
INSTANTIATE_TEST_SUITE_P(
    Files, RejectedFile,
    ::testing::Values(
        Rejected{fixture("needs-newer-utility.xs"),
                 "The Utility is not compatible with this firmware Revision file.  Please obtain "
                 "a new copy of this Utility."},
        Rejected{fixture("not-a-firmware-file.xs"),
                 "The file, \"" + fixture("not-a-firmware-file.xs") +
                     "\", is not a valid firmware update file.  Please select another file."},
        Rejected{"/nonexistent/gone.xs",
                 "Cannot open the firmware file \"/nonexistent/gone.xs\"."}));

// A cancelled second dialog leaves the first file in force, read again rather than kept. Three
// models, not six, shows the list was replaced instead of extended. The second dialog opens in the
// first file's folder, with no trailing separator.
TEST_F(FilePage, CancellingALaterDialogReadsThePreviousFileAgainFromItsFolder) {
    browse(fixture("models-out-of-order.xs"));
    browse(std::nullopt);
    EXPECT_TRUE(w.scripted.messageBoxes.shown.empty());
    EXPECT_EQ(w.active().items(Page::kModels),
              (std::vector<std::string>{"VX2060", "VX2040", "AB100"}));
    EXPECT_EQ(w.job().header.models.size(), 3u);  // read anew, not appended
    EXPECT_EQ(w.files.requests[1].initialFolder, std::string(KESTROVA_UI_FIXTURES));
}

// After Next and Back the accepted path is still there. A rejected file followed by Back and Next
// leaves the page fully empty.
TEST_F(FilePage, BackKeepsAnAcceptedFileAndClearsARejectedOne) {
    browse(kSample);
    w.next();
    w.back();
    EXPECT_EQ(w.active().text(Page::kPath), kSample);
    browse(fixture("needs-newer-utility.xs"));
    w.back();
    w.next();
    EXPECT_TRUE(pageIsEmpty());
}

}  // namespace
}  // namespace kestrova::ui
