/*
 * Drives the sheet's pages through scripted dialogs the way a wizard host would. The constructor
 * points the services at the test fakes, builds the sheet and registers itself as the sheet's
 * view. It then creates one dialog per page, each sharing the inputBlocked flag by reference, and
 * opens page 0. All moves between pages go through activate. Buttons that a page presses are
 * queued and run only when processMessages is called.
 */
#include "ScriptedWizard.h"

#include "wizard/pages/WizardButtons.h"

namespace kestrova::ui::testing {

ScriptedWizard::ScriptedWizard() {
    services.platform = scripted.platform();
    services.fileDialog = &files;
    services.helpViewer = &help;
    services.dispatcher = &dispatcher;
    services.programPath = "/opt/kestrova/bin/kestrova";
    services.currentDirectory = "/work/firmware";
    sheet_ = std::make_unique<CMyPropSheet>(services);
    sheet_->attach(*this);
    for (std::size_t i = 0; i < dialogs_.size(); ++i) {
        CWizardPage& logic = *sheet_->pages()[i];
        dialogs_[i] = std::make_unique<ScriptedDialog>(logic.dialogId());
        dialogs_[i]->connect(logic, inputBlocked);
    }
    activate(0);
}

void ScriptedWizard::activate(int index) {
    // An index outside the four pages is ignored, so next on the last page or back on the first
    // leaves the active page where it is.
    if (index < 0 || index >= static_cast<int>(dialogs_.size())) return;
    // The leaving page may refuse to be left; the first activation has no page to ask because
    // active_ starts at -1.
    if (active_ >= 0 && !sheet_->pages()[static_cast<std::size_t>(active_)]->onKillActive()) {
        return;
    }
    const auto i = static_cast<std::size_t>(index);
    CWizardPage& logic = *sheet_->pages()[i];
    active_ = index;
    // Attach and onInitDialog run only on a page's first visit, while onSetActive runs on every
    // visit.
    if (!created_[i]) {
        created_[i] = true;
        logic.attach(*dialogs_[i]);
        logic.onInitDialog();
    }
    logic.onSetActive();
}

void ScriptedWizard::next() {
    if (sheet_->pages()[static_cast<std::size_t>(active_)]->onWizardNext()) activate(active_ + 1);
}

void ScriptedWizard::back() {
    if (sheet_->pages()[static_cast<std::size_t>(active_)]->onWizardBack()) activate(active_ - 1);
}

bool ScriptedWizard::finish() {
    return sheet_->pages()[static_cast<std::size_t>(active_)]->onWizardFinish();
}

bool ScriptedWizard::cancel() {
    return sheet_->pages()[static_cast<std::size_t>(active_)]->onQueryCancel();
}

void ScriptedWizard::pressHelp() {
    const CWizardPage& page = *sheet_->pages()[static_cast<std::size_t>(active_)];
    sheet_->winHelp(kHelpContextBase + static_cast<unsigned>(page.dialogId()), 0);
}

void ScriptedWizard::processMessages() {
    // Buttons pressed while a press is being carried out join the queue and run in the same loop,
    // in order.
    while (!pressed_.empty()) {
        const int button = pressed_.front();
        pressed_.pop_front();
        if (button == kPressNext) next();
        if (button == kPressBack) back();
        if (button == kPressFinish) finish();
    }
}

void ScriptedWizard::showSheetControl(int id, bool visible) {
    if (id == kSheetCancel) cancelShown = visible;
}

void ScriptedWizard::setInputBlocked(bool blocked) {
    inputBlocked = blocked;
    inputBlocks.push_back(blocked);
}

void ScriptedWizard::toCommMethodPage(const std::string& supportedio, const std::string& imagerev) {
    while (active_ < 1) next();
    job().filePath = "/work/firmware/chosen.xs";
    job().header.supportedio = supportedio;
    job().header.imagerev = imagerev;
    // The job is filled in directly while page 1 is active, so the page's next step judges these
    // traits.
    next();
}

void ScriptedWizard::toManualPage(int commMethod) {
    toCommMethodPage("gpib,lan,usb");
    // Any method other than GPIB or LAN selects USB.
    const char* item = commMethod == kCommGpib ? "GPIB" : commMethod == kCommLan ? "LAN" : "USB";
    active().choose(CDetection::kMethodList, item);
    next();
}

std::vector<std::string> ScriptedWizard::boxTexts() const {
    std::vector<std::string> texts;
    for (const auto& shown : scripted.messageBoxes.shown) texts.push_back(shown.request.text);
    return texts;
}

}  // namespace kestrova::ui::testing
