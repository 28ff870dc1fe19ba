/*
 * Shows the transfer progress dialog as a modeless window and routes its clicks and keys to
 * CTransferProgress. The constructor builds the window from an in-memory template, passes itself
 * as the creation parameter, and records the window in a caller-owned HWND that the pump and the
 * owner lookup read. The destructor clears that record only if it still names this window. The
 * factory returns nullptr when the window could not be made.
 */
#include "wizard/win32/Win32TransferProgress.h"

namespace kestrova::win32ui {

Win32TransferProgress::Win32TransferProgress(HWND owner, platform::MessageBoxes& messageBoxes,
                                             HWND& current)
    : memory_(*ui::findDialogTemplate(ui::kDialogTransferProgress)), current_(current) {
    // The WM_INITDIALOG handler stores this pointer, but logic_ is still null during creation, so
    // dialogProc ignores any other message sent before the constructor finishes.
    window_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), memory_.get(), owner,
                                         &Win32TransferProgress::dialogProc,
                                         reinterpret_cast<LPARAM>(this));
    view_ = std::make_unique<Win32DialogView>(window_,
                                              *ui::findDialogTemplate(ui::kDialogTransferProgress));
    logic_ = std::make_unique<ui::CTransferProgress>(*view_, messageBoxes);
    // The view and logic are built even when creation failed; only the current_ record and
    // onInitDialog depend on the window.
    if (!window_) return;
    current_ = window_;
    logic_->onInitDialog();
}

Win32TransferProgress::~Win32TransferProgress() {
    if (!window_) return;
    // If a newer window has been recorded in current_, that record is left in place.
    if (current_ == window_) current_ = nullptr;
    // The user data is zeroed before DestroyWindow so that messages sent during destruction stop
    // at dialogProc's null check.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

INT_PTR CALLBACK Win32TransferProgress::dialogProc(HWND window, UINT message, WPARAM wParam,
                                                   LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(window, GWLP_USERDATA, lParam);
        return TRUE;
    }
    auto* self = reinterpret_cast<Win32TransferProgress*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self || !self->logic_) return FALSE;
    switch (message) {
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case platform::kCancelButton:
                    if (HIWORD(wParam) == BN_CLICKED) self->logic_->onCancel();
                    return TRUE;
                case IDOK:
                case IDCANCEL:
                    // Return and Escape: the cancel question, never closing the window.
                    self->logic_->onKeyboardCancel();
                    return TRUE;
                default:
                    return FALSE;
            }
        case WM_CLOSE:
            self->logic_->onKeyboardCancel();
            return TRUE;
        default:
            return FALSE;
    }
}

std::unique_ptr<platform::ProgressWindow> Win32ProgressWindows::create() {
    auto window = std::make_unique<Win32TransferProgress>(mainWindow ? mainWindow() : nullptr,
                                                          messageBoxes_, current_);
    // A failed window is dropped here, and its destructor returns early because window_ is null.
    if (!window->created()) return nullptr;
    return window;
}

}  // namespace kestrova::win32ui
