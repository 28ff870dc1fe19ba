/*
 * Makes each progress window under the main window and remembers the newest as current until it is
 * destroyed.
 */
#include "wizard/qt/QtProgressWindows.h"

#include "wizard/qt/QtTransferProgress.h"

namespace kestrova::ui {

std::unique_ptr<platform::ProgressWindow> QtProgressWindows::create() {
    // The owner may be null if no main window was set, or if it has gone; the QPointer then yields
    // null.
    auto window = std::make_unique<QtTransferProgress>(mainWindow_.data(), messageBoxes_);
    // current_ is a QPointer, so it turns null by itself once the caller destroys the window it
    // returned.
    current_ = window.get();
    return window;
}

}  // namespace kestrova::ui
