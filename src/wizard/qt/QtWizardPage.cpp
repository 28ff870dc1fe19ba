/*
 * Builds a page's window from its dialog template the first time the page is shown, and attaches a
 * view over those controls to the page logic. Each control with an id is wired so that the user's
 * actions reach the logic as its notifications, and the logic is initialised only after the
 * wiring.
 */
#include "wizard/qt/QtWizardPage.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "wizard/pages/CWizardPage.h"
#include "wizard/pages/DialogTemplate.h"
#include "wizard/qt/QtDialogView.h"
#include "wizard/qt/UpDownControl.h"

namespace kestrova::ui {

QtWizardPage::QtWizardPage(CWizardPage& logic) : logic_(logic) {}

QtWizardPage::~QtWizardPage() = default;

QString QtWizardPage::caption() const {
    const DialogTemplate* dialog = findDialogTemplate(logic_.dialogId());
    return dialog ? QString::fromStdString(dialog->caption) : QString();
}

void QtWizardPage::create() {
    // A page shown again keeps its controls and is not initialised twice.
    if (view_) return;
    const DialogTemplate* dialog = findDialogTemplate(logic_.dialogId());
    // Without a template the page stays empty, yet it still gets a view and runs its
    // initialisation.
    if (dialog) {
        controls_ = buildDialog(*dialog, this);
        buildAdditions(*dialog, this, controls_);
    }
    view_ = std::make_unique<QtDialogView>(*this, controls_);
    // The view is attached before onInitDialog, so the initialisation can already reach the
    // controls.
    logic_.attach(*view_);
    if (dialog) {
        for (const ControlTemplate& c : dialog->controls) {
            // Controls with id 0 are never connected, so they send the logic nothing.
            if (c.id != 0) connectControl(c.id, controls_.find(c.id));
        }
    }
    logic_.onInitDialog();
}

// The user's actions become the notifications of the page logic. Qt reports changes the
// program makes as well; the view keeps those quiet.
void QtWizardPage::connectControl(int id, QWidget* widget) {
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        connect(button, &QPushButton::clicked, this, [this, id] { logic_.onClicked(id); });
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        connect(list, &QListWidget::itemSelectionChanged, this,
                [this, id] { logic_.onSelectionChange(id); });
    } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        connect(combo, &QComboBox::activated, this, [this, id] { logic_.onSelectionChange(id); });
    } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        connect(edit, &QLineEdit::textEdited, this, [this, id] { logic_.onTextEdited(id); });
    } else if (auto* upDown = dynamic_cast<UpDownControl*>(widget)) {
        // The up-down control is answered through a callback, not a signal, because the logic
        // returns a value for each step.
        upDown->deltaPos = [this, id](int position, int delta) {
            return logic_.onDeltaPos(id, position, delta);
        };
    }
}

}  // namespace kestrova::ui
