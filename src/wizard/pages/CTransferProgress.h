#pragma once

#include <cstdint>
#include <string>

#include "platform/MessageBoxes.h"
#include "platform/ProgressWindow.h"

namespace kestrova::ui {

class DialogView;

// The window a block transfer shows while it sends the image (template 133), over its
// controls through a DialogView: the front end creates the dialog hidden and modeless,
// owned by the wizard sheet, for the length of one transfer. Its Cancel asks for
// confirmation and records the answer; the transfers keep the button hidden.
class CTransferProgress final : public platform::ProgressWindow {
  public:
    CTransferProgress(DialogView& view, platform::MessageBoxes& messageBoxes);

    // WM_INITDIALOG: the status text goes into 1028, so it shows nothing at first.
    void onInitDialog();

    // platform::ProgressWindow
    void setTitle(const std::string& title) override;
    void showControl(int controlId, bool visible) override;
    void show() override;
    // Held within the bar's range, 0 to 100.
    void setPosition(int percent) override;
    // The percentage, rate and time left under the template's controls; the front end gives
    // the time since the transfer began.
    void showFigures(long long sent, long long total, std::uint32_t elapsedMilliseconds);
    bool cancelConfirmed() const override { return cancelConfirmed_; }

    // Button 1004: asks whether to cancel; any answer but No records the cancel. The window
    // neither closes nor hides.
    void onCancel();
    // Return (command 32771 of the accelerator), Escape or a close request from the desktop:
    // the cancel question while Cancel is shown, nothing while a transfer keeps it hidden.
    void onKeyboardCancel();

    static constexpr int kStatusText = 1028;

  private:
    DialogView& view_;
    platform::MessageBoxes& messageBoxes_;
    bool cancelConfirmed_ = false;
    bool cancelShown_ = true;  // the template shows Cancel
    std::string statusText_;
};

}  // namespace kestrova::ui
