#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/ProgressWindow.h"
#include "wizard/pages/CTransferProgress.h"
#include "wizard/win32/DialogTemplateMemory.h"
#include "wizard/win32/Win32DialogView.h"

namespace kestrova::win32ui {

// The transfer progress window on screen: template 133 as a modeless dialog
// (CreateDialogIndirectParamW) owned by the wizard sheet, destroyed with this object. What
// the window does is CTransferProgress's; the dialog procedure hands it the user's clicks
// and keys.
class Win32TransferProgress final : public platform::ProgressWindow {
  public:
    // current names this window to the message boxes and the pump while it lives.
    Win32TransferProgress(HWND owner, platform::MessageBoxes& messageBoxes, HWND& current);
    ~Win32TransferProgress() override;
    Win32TransferProgress(const Win32TransferProgress&) = delete;
    Win32TransferProgress& operator=(const Win32TransferProgress&) = delete;

    bool created() const { return window_ != nullptr; }

    void setTitle(const std::string& title) override { logic_->setTitle(title); }
    void showControl(int controlId, bool visible) override {
        logic_->showControl(controlId, visible);
    }
    void show() override { logic_->show(); }
    void setPosition(int percent) override { logic_->setPosition(percent); }
    // The percentage, rate and time left under the bar, the rate measured from the window's
    // creation.
    void setProgressBytes(long long sent, long long total) override {
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - started_);
        logic_->showFigures(sent, total, static_cast<std::uint32_t>(elapsed.count()));
    }
    bool cancelConfirmed() const override { return logic_->cancelConfirmed(); }

  private:
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    DialogTemplateMemory memory_;
    HWND window_ = nullptr;
    HWND& current_;
    std::unique_ptr<Win32DialogView> view_;
    std::unique_ptr<ui::CTransferProgress> logic_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

// Makes the progress windows of block transfers, owned by the sheet's window.
class Win32ProgressWindows final : public platform::ProgressWindows {
  public:
    explicit Win32ProgressWindows(platform::MessageBoxes& messageBoxes)
        : messageBoxes_(messageBoxes) {}
    std::unique_ptr<platform::ProgressWindow> create() override;

    std::function<HWND()> mainWindow;
    // The progress window that exists now, or nullptr.
    HWND current() const { return current_; }

  private:
    platform::MessageBoxes& messageBoxes_;
    HWND current_ = nullptr;
};

}  // namespace kestrova::win32ui
