#include "ui/CTransferProgress.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "ui/DialogTemplate.h"

namespace kestrova::ui {

CTransferProgress::CTransferProgress(QWidget* owner, platform::MessageBoxes& messageBoxes)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      messageBoxes_(messageBoxes) {
    const DialogTemplate* dialog = findDialogTemplate(kDialogTransferProgress);
    controls_ = buildDialog(*dialog, this);
    setWindowTitle(QString::fromStdString(dialog->caption));
    setModal(false);

    // Initialisation: the status text goes into 1028, so it shows nothing at first.
    controls_.get<QLabel>(1028)->setText(statusText_);
    progress_ = controls_.get<QProgressBar>(platform::kProgressBar);
    barStep_ = 10;
    if (owner) {
        const QPoint centre = owner->window()->geometry().center();
        move(centre - QPoint(width() / 2, height() / 2));
    }

    connect(controls_.get<QPushButton>(platform::kCancelButton), &QPushButton::clicked, this,
            &CTransferProgress::onCancel);
}

void CTransferProgress::setTitle(const std::string& title) {
    setWindowTitle(QString::fromStdString(title));
}

void CTransferProgress::showControl(int controlId, bool visible) {
    if (QWidget* widget = controls_.find(controlId)) widget->setVisible(visible);
}

void CTransferProgress::show() {
    QDialog::show();
}

void CTransferProgress::setPosition(int percent) {
    progress_->setValue(std::clamp(percent, progress_->minimum(), progress_->maximum()));
}

void CTransferProgress::onCancel() {
    platform::MessageBoxRequest box;
    box.text = "Are you sure you want to cancel?";
    box.caption = "Confirm Update Cancel";
    box.buttons = platform::Buttons::YesNo;
    box.icon = platform::Icon::Question;
    box.owner = platform::Owner::ProgressDialog;
    if (messageBoxes_.show(box) != platform::Answer::No) cancelConfirmed_ = true;
}

void CTransferProgress::reject() {
    keyboardCancel();
}

void CTransferProgress::keyboardCancel() {
    // The keys reach cancel only through a dialog's own message loop, never through the
    // message pump of a transfer. Here the transfer's pump is the only loop the window gets,
    // and a transfer keeps Cancel hidden: while it is hidden the keys do nothing, so the
    // user is never asked a question whose answer the transfer does not read.
    if (controls_.find(platform::kCancelButton)->isVisible()) onCancel();
}

void CTransferProgress::keyPressEvent(QKeyEvent* event) {
    // Accelerator 135: Return without a modifier gives command 32771, which is cancel.
    const bool returnKey = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (returnKey && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        keyboardCancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CTransferProgress::closeEvent(QCloseEvent* event) {
    // The window has no close box; a close request from the desktop is a cancel request,
    // and like the keys it asks nothing while a transfer keeps Cancel hidden.
    event->ignore();
    keyboardCancel();
}

}  // namespace kestrova::ui
