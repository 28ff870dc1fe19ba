#pragma once

#include <QPointer>
#include <memory>

#include "platform/MessageBoxes.h"
#include "platform/ProgressWindow.h"
#include "wizard/qt/QtTransferProgress.h"

class QWidget;

namespace kestrova::ui {

// Makes the transfer progress windows, owned by the main window.
class QtProgressWindows final : public platform::ProgressWindows {
  public:
    explicit QtProgressWindows(platform::MessageBoxes& messageBoxes)
        : messageBoxes_(messageBoxes) {}

    void setMainWindow(QWidget* mainWindow) { mainWindow_ = mainWindow; }
    std::unique_ptr<platform::ProgressWindow> create() override;
    // The window of the transfer now running, if any.
    QtTransferProgress* current() const { return current_; }

  private:
    platform::MessageBoxes& messageBoxes_;
    QPointer<QWidget> mainWindow_;
    QPointer<QtTransferProgress> current_;
};

}  // namespace kestrova::ui
