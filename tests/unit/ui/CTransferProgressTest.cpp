// The transfer progress window as the block transfers drive it, and its cancel question.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ScriptedDialog.h"
#include "support/ScriptedPlatform.h"
#include "update/TransferWindow.h"
#include "wizard/pages/CTransferProgress.h"

namespace kestrova::ui {
namespace {

using platform::Answer;
using testing::ScriptedDialog;

// Progress windows over scripted dialogs, each kept for the test to look at.
class ScriptedProgressWindows final : public platform::ProgressWindows {
  public:
    // Keeps only a reference to the boxes, so they must outlive this object and every window it
    // creates.
    explicit ScriptedProgressWindows(platform::MessageBoxes& boxes) : boxes_(boxes) {}
    // Each call adds a dialog and initialises a window over it before handing the window out. The
    // dialog stays in `dialogs`, so the test can still inspect it through the window's life.
    std::unique_ptr<platform::ProgressWindow> create() override {
        dialogs.push_back(std::make_unique<ScriptedDialog>(kDialogTransferProgress));
        auto window = std::make_unique<CTransferProgress>(*dialogs.back(), boxes_);
        window->onInitDialog();
        return window;
    }
    std::vector<std::unique_ptr<ScriptedDialog>> dialogs;

  private:
    platform::MessageBoxes& boxes_;
};

// Opening a transfer shows the window only after the scripted clock has slept at least 200. Before
// any block is accepted, only the please-wait text is visible.
TEST(CTransferProgressTest, ATransferShowsTheWaitingTextThenTheBar) {
    kestrova::testing::ScriptedPlatform scripted;
    ScriptedProgressWindows windows(scripted.messageBoxes);
    platform::Platform p = scripted.platform();
    p.progressWindows = &windows;

    TransferWindow transfer;
    ASSERT_TRUE(transfer.open(p));
    ScriptedDialog& d = *windows.dialogs.at(0);
    EXPECT_TRUE(d.dialogShown());
    EXPECT_GE(scripted.clock.slept, 200u);  // shown after its wait
    EXPECT_EQ(d.caption(), "Uploading Data to the Unit");
    EXPECT_EQ(d.text(CTransferProgress::kStatusText), "");
    EXPECT_TRUE(d.shown(platform::kPleaseWaitText));
    EXPECT_FALSE(d.shown(platform::kProgressBar) || d.shown(platform::kCancelButton) ||
                 d.shown(platform::kUpdatingText));

    // The first accepted block replaces the waiting text with the updating text and the bar, here
    // at position 50.
    transfer.blockAccepted(50, 50, 100);
    EXPECT_TRUE(d.shown(platform::kUpdatingText) && d.shown(platform::kProgressBar));
    EXPECT_FALSE(d.shown(platform::kPleaseWaitText));
    EXPECT_EQ(d.position(platform::kProgressBar), 50);
    transfer.blockAccepted(300, 100, 100);  // past the end: the bar stays full
    EXPECT_EQ(d.position(platform::kProgressBar), 100);
    // Raw control ids that must stay hidden during a transfer.
    EXPECT_FALSE(d.shown(1040) || d.shown(1050));
    EXPECT_FALSE(transfer.cancelConfirmed());
    EXPECT_TRUE(scripted.messageBoxes.shown.empty());
}

// The window is shown before any cancel so that its questions are asked while it is visible. Only
// No leaves cancelConfirmed false, and confirming does not close the window.
TEST(CTransferProgressTest, CancelAsksAndRecordsAnyAnswerButNo) {
    kestrova::testing::ScriptedMessageBoxes boxes;
    ScriptedDialog d(kDialogTransferProgress);
    CTransferProgress window(d, boxes);
    window.onInitDialog();
    window.show();

    boxes.script(Answer::No);
    window.onCancel();
    EXPECT_FALSE(window.cancelConfirmed());
    ASSERT_EQ(boxes.shown.size(), 1u);
    const auto& box = boxes.shown[0].request;
    EXPECT_EQ(box.text, "Are you sure you want to cancel?");
    EXPECT_EQ(box.caption, "Confirm Update Cancel");
    EXPECT_EQ(box.buttons, platform::Buttons::YesNo);
    EXPECT_EQ(box.icon, platform::Icon::Question);
    EXPECT_EQ(box.owner, platform::Owner::ProgressDialog);

    boxes.script(Answer::Yes);
    window.onKeyboardCancel();  // Return or Escape while Cancel is shown
    EXPECT_TRUE(window.cancelConfirmed());
    EXPECT_TRUE(d.dialogShown());

    // A transfer hides Cancel: the keys then ask nothing.
    window.showControl(platform::kCancelButton, false);
    // With Cancel hidden, no third box is shown, so the count stays at 2.
    window.onKeyboardCancel();
    EXPECT_EQ(boxes.shown.size(), 2u);
}

}  // namespace
}  // namespace kestrova::ui
