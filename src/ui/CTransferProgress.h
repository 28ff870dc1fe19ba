#pragma once

#include <QDialog>
#include <QString>

#include "platform/MessageBoxes.h"
#include "platform/ProgressWindow.h"
#include "ui/DialogBuilder.h"

class QProgressBar;

namespace kestrova::ui {

// The window a block transfer shows while it sends the image: created hidden and modeless,
// owned by the wizard sheet, destroyed with this object. Its Cancel asks for confirmation
// and records the answer; the transfers keep the button hidden and never read it.
class CTransferProgress final : public QDialog, public platform::ProgressWindow {
  public:
    CTransferProgress(QWidget* owner, platform::MessageBoxes& messageBoxes);

    // platform::ProgressWindow
    void setTitle(const std::string& title) override;
    void showControl(int controlId, bool visible) override;
    void show() override;
    void setPosition(int percent) override;

    void onCancel();
    bool cancelConfirmed() const { return cancelConfirmed_; }
    QWidget* control(int id) const { return controls_.find(id); }
    QProgressBar* progressBar() const { return progress_; }
    int barStep() const { return barStep_; }

    // Escape: the cancel question, never closing the window.
    void reject() override;
    // Return, Escape or a close request: the cancel question while Cancel is shown.
    void keyboardCancel();

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    platform::MessageBoxes& messageBoxes_;
    bool cancelConfirmed_ = false;
    DialogControls controls_;
    QString statusText_;
    QProgressBar* progress_ = nullptr;
    int barStep_ = 0;
};

}  // namespace kestrova::ui
