/*
 * Holds the shared behaviour of wizard pages: exchanging members with controls through
 * doDataExchange, message boxes through the sheet's platform, and the activation steps.
 * onInitDialog fills the controls first, onSetActive refills them only on later visits, and
 * onKillActive reads them back into the members.
 */
#include "wizard/pages/CWizardPage.h"

#include "update/TextRules.h"
#include "wizard/pages/CMyPropSheet.h"
#include "wizard/pages/DialogView.h"

namespace kestrova::ui {

CWizardPage::CWizardPage(CMyPropSheet& sheet, int dialogId, platform::Owner boxOwner)
    : sheet_(&sheet), dialogId_(dialogId), boxOwner_(boxOwner) {}

bool CWizardPage::updateData(bool saveAndValidate) {
    // Before a view is attached nothing is exchanged, yet true is still returned.
    if (view_) doDataExchange(saveAndValidate);
    return true;
}

void CWizardPage::exchangeText(bool saveAndValidate, int id, std::string& member) {
    if (saveAndValidate) {
        member = view_->text(id);
    } else {
        view_->setText(id, member);
    }
}

void CWizardPage::exchangeInt(bool saveAndValidate, int id, int& member) {
    if (saveAndValidate) {
        // For example, "12 V" reads as 12.
        member = text::decimalValue(view_->text(id));
    } else {
        view_->setText(id, std::to_string(member));
    }
}

platform::Answer CWizardPage::messageBox(const std::string& text, const char* caption,
                                         platform::Buttons buttons, platform::Icon icon) const {
    platform::MessageBoxRequest box;
    box.text = text;
    box.caption = caption;
    box.buttons = buttons;
    box.icon = icon;
    // The owner chosen at construction, Sheet by default, tells the platform which window the box
    // belongs to.
    box.owner = boxOwner_;
    return sheet_->services().platform.messageBoxes->show(box);
}

bool CWizardPage::onInitDialog() {
    updateData(false);
    return true;
}

bool CWizardPage::onSetActive() {
    sheet_->pageActivated(*this);
    // The initialisation has just filled the controls on the first activation.
    if (firstSetActive_) {
        firstSetActive_ = false;
    } else {
        // Later visits refill the controls from members that other pages or code may have changed
        // meanwhile.
        updateData(false);
    }
    return true;
}

bool CWizardPage::onKillActive() {
    // updateData always returns true, so the base never keeps the wizard on this page.
    return updateData(true);
}

}  // namespace kestrova::ui
