#include "wizard/pages/CTransferProgress.h"

#include <algorithm>

#include "wizard/pages/DialogTemplate.h"
#include "wizard/pages/DialogView.h"
#include "wizard/pages/UpdateStatusText.h"

namespace kestrova::ui {

CTransferProgress::CTransferProgress(DialogView& view, platform::MessageBoxes& messageBoxes)
    : view_(view), messageBoxes_(messageBoxes) {}

void CTransferProgress::onInitDialog() {
    view_.setText(kStatusText, statusText_);
}

void CTransferProgress::setTitle(const std::string& title) {
    view_.setCaption(title);
}

void CTransferProgress::showControl(int controlId, bool visible) {
    if (controlId == platform::kCancelButton) cancelShown_ = visible;
    view_.show(controlId, visible);
}

void CTransferProgress::show() {
    view_.showDialog();
}

void CTransferProgress::setPosition(int percent) {
    view_.setPosition(platform::kProgressBar, std::clamp(percent, 0, 100));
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

void CTransferProgress::onKeyboardCancel() {
    // The keys reach cancel only through a dialog's own message loop, never through the
    // message pump of a transfer. Here the transfer's pump may be the only loop the window
    // gets, and a transfer keeps Cancel hidden: while it is hidden the keys do nothing, so
    // the user is never asked a question whose answer the transfer does not read.
    if (cancelShown_) onCancel();
}

void CTransferProgress::showFigures(long long sent, long long total,
                                    std::uint32_t elapsedMilliseconds) {
    view_.setText(kTransferFigures, transferFigures(sent, total, elapsedMilliseconds));
}

}  // namespace kestrova::ui
