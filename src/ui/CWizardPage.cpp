/*
 * Gives each wizard page its life cycle. create builds the controls from the template once, wires
 * them with connectControls and runs onInitDialog, which loads the members into the controls.
 * After that, onSetActive reloads the members on every later visit, and onKillActive saves the
 * controls back.
 */
#include "ui/CWizardPage.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "ui/DialogTemplate.h"

namespace kestrova::ui {

CWizardPage::CWizardPage(CMyPropSheet& sheet, int dialogId) : dialogId_(dialogId), sheet_(&sheet) {}

QString CWizardPage::caption() const {
    const DialogTemplate* dialog = findDialogTemplate(dialogId_);
    return dialog ? QString::fromStdString(dialog->caption) : QString();
}

void CWizardPage::create() {
    // A second call does nothing; a missing template still marks the page created, with no
    // controls.
    if (created_) return;
    if (const DialogTemplate* dialog = findDialogTemplate(dialogId_)) {
        controls_ = buildDialog(*dialog, this);
    }
    created_ = true;
    connectControls();
    onInitDialog();
}

bool CWizardPage::updateData(bool saveAndValidate) {
    doDataExchange(saveAndValidate);
    return true;
}

void CWizardPage::exchangeText(bool saveAndValidate, int id, QString& member) const {
    // A missing control, or any other widget type, leaves both sides untouched.
    QWidget* widget = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (saveAndValidate)
            member = edit->text();
        else
            edit->setText(member);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (saveAndValidate)
            member = label->text();
        else
            label->setText(member);
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(widget)) {
        if (saveAndValidate)
            member = text->toPlainText();
        else
            text->setPlainText(member);
    }
}

bool CWizardPage::onInitDialog() {
    updateData(false);
    return true;
}

bool CWizardPage::onSetActive() {
    // The initialisation has just filled the controls on the first activation.
    if (firstSetActive_) {
        firstSetActive_ = false;
    } else {
        updateData(false);
    }
    return true;
}

bool CWizardPage::onKillActive() {
    // This is always true, so the default never keeps the wizard on the page.
    return updateData(true);
}

}  // namespace kestrova::ui
