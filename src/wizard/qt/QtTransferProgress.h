#pragma once

#include <QDialog>
#include <QElapsedTimer>

#include "platform/MessageBoxes.h"
#include "platform/ProgressWindow.h"
#include "wizard/pages/CTransferProgress.h"
#include "wizard/qt/DialogBuilder.h"
#include "wizard/qt/QtDialogView.h"

class QProgressBar;

namespace kestrova::ui {

// The transfer progress window on screen: the controls of template 133 drawn by Qt, a
// modeless dialog owned by the wizard sheet, destroyed with this object. What the window
// does is CTransferProgress's; this class hands it the user's keys and clicks.
class QtTransferProgress final : public QDialog, public platform::ProgressWindow {
  public:
    QtTransferProgress(QWidget* owner, platform::MessageBoxes& messageBoxes);

    // platform::ProgressWindow, as CTransferProgress does it.
    void setTitle(const std::string& title) override { logic_.setTitle(title); }
    void showControl(int controlId, bool visible) override {
        logic_.showControl(controlId, visible);
    }
    void show() override { logic_.show(); }
    void setPosition(int percent) override { logic_.setPosition(percent); }
    void setProgressBytes(long long sent, long long total) override {
        logic_.showFigures(sent, total, static_cast<std::uint32_t>(started_.elapsed()));
    }
    bool cancelConfirmed() const override { return logic_.cancelConfirmed(); }

    void onCancel() { logic_.onCancel(); }
    QWidget* control(int id) const { return controls_.find(id); }
    QProgressBar* progressBar() const { return progress_; }
    int barStep() const { return barStep_; }

    // Escape: the cancel question, never closing the window.
    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    DialogControls controls_;
    QtDialogView view_;
    CTransferProgress logic_;
    QProgressBar* progress_ = nullptr;
    int barStep_ = 0;
    QElapsedTimer started_;
};

}  // namespace kestrova::ui
