#include "wizard/qt/QtTransferProgress.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QProgressBar>
#include <QPushButton>

#include "wizard/pages/DialogTemplate.h"

namespace kestrova::ui {

QtTransferProgress::QtTransferProgress(QWidget* owner, platform::MessageBoxes& messageBoxes)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      view_(*this, controls_),
      logic_(view_, messageBoxes) {
    const DialogTemplate* dialog = findDialogTemplate(kDialogTransferProgress);
    controls_ = buildDialog(*dialog, this);
    buildAdditions(*dialog, this, controls_);
    setWindowTitle(QString::fromStdString(dialog->caption));
    setModal(false);

    logic_.onInitDialog();
    started_.start();
    progress_ = controls_.get<QProgressBar>(platform::kProgressBar);
    barStep_ = 10;
    if (owner) {
        const QPoint centre = owner->window()->geometry().center();
        move(centre - QPoint(width() / 2, height() / 2));
    }

    connect(controls_.get<QPushButton>(platform::kCancelButton), &QPushButton::clicked, this,
            [this] { logic_.onCancel(); });
}

void QtTransferProgress::reject() {
    logic_.onKeyboardCancel();
}

void QtTransferProgress::keyPressEvent(QKeyEvent* event) {
    // Accelerator 135: Return without a modifier gives command 32771, which is cancel.
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        logic_.onKeyboardCancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

void QtTransferProgress::closeEvent(QCloseEvent* event) {
    // The window has no close box; a close request from the desktop is a cancel request,
    // and like the keys it asks nothing while a transfer keeps Cancel hidden.
    event->ignore();
    logic_.onKeyboardCancel();
}

}  // namespace kestrova::ui
