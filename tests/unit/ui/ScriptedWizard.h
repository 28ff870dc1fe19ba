#pragma once

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "ScriptedDialog.h"
#include "support/ScriptedPlatform.h"
#include "support/WizardFakes.h"
#include "wizard/pages/CMyPropSheet.h"
#include "wizard/pages/SheetView.h"

namespace kestrova::ui::testing {

// The wizard's pages in a property sheet without windows: the sheet moves between pages
// as a wizard does (kill-active, creation with its initialisation on the first visit,
// set-active), keeps the button values posted to it, and carries out pressed buttons when
// it next processes its messages, as the desktop the pages were written for does.
class ScriptedWizard final : public SheetView {
  public:
    ScriptedWizard();

    CMyPropSheet& sheet() { return *sheet_; }
    UpdateJob& job() { return sheet_->job(); }
    // The dialog of page 0 to 3, created or not.
    ScriptedDialog& page(int index) { return *dialogs_.at(static_cast<std::size_t>(index)); }
    ScriptedDialog& active() { return page(active_); }
    int activeIndex() const { return active_; }

    // The sheet's buttons, as the user presses them. finish() and cancel() say whether the
    // sheet closed.
    void next();
    void back();
    bool finish();
    bool cancel();
    void pressHelp();
    // Carries out the buttons pressed since.
    void processMessages();

    // From the splash page to the communication method page with a file of these traits
    // taken as accepted.
    void toCommMethodPage(const std::string& supportedio, const std::string& imagerev = "A.02.00");
    // On to the manual page with this method chosen by the user.
    void toManualPage(int commMethod);
    std::vector<std::string> boxTexts() const;

    // SheetView
    void postWizardButtons(int buttons) override { posted.push_back(buttons); }
    void showSheetControl(int id, bool visible) override;
    void pressButton(int button) override { pressed_.push_back(button); }
    void setInputBlocked(bool blocked) override;

    kestrova::testing::ScriptedPlatform scripted;
    ScriptedFileDialog files;
    RecordingHelpViewer help;
    FakeDispatcher dispatcher;
    WizardServices services;

    std::vector<int> posted;
    bool cancelShown = true;
    bool inputBlocked = false;
    // Every change of the input block, in order: true when blocked.
    std::vector<bool> inputBlocks;

  private:
    void activate(int index);

    std::unique_ptr<CMyPropSheet> sheet_;
    std::array<std::unique_ptr<ScriptedDialog>, 4> dialogs_;
    std::array<bool, 4> created_{};
    std::deque<int> pressed_;
    int active_ = -1;
};

}  // namespace kestrova::ui::testing
