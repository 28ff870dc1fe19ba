#pragma once

#include <memory>
#include <string>

namespace kestrova::platform {

// Control ids of the transfer progress window.
inline constexpr int kProgressBar = 1020;
inline constexpr int kPleaseWaitText = 1021;
inline constexpr int kCancelButton = 1004;
inline constexpr int kUpdatingText = 1039;

// The modeless window a block transfer shows. It exists from create() until it is
// destroyed; it starts hidden.
class ProgressWindow {
  public:
    virtual ~ProgressWindow() = default;
    virtual void setTitle(const std::string& title) = 0;
    virtual void showControl(int controlId, bool visible) = 0;
    virtual void show() = 0;
    // 0..100; values above 100 leave the bar full.
    virtual void setPosition(int percent) = 0;
    // Characters sent so far of the total; front ends that show a rate or time left use it.
    virtual void setProgressBytes(long long sent, long long total) { (void)sent, (void)total; }
    // The user confirmed a cancel of the transfer (the window's Cancel, or a front end's own
    // equivalent). The transfer reads it before each block and stops there.
    virtual bool cancelConfirmed() const { return false; }
};

class ProgressWindows {
  public:
    virtual ~ProgressWindows() = default;
    // A new hidden window owned by the main window, or nullptr when none can be made.
    virtual std::unique_ptr<ProgressWindow> create() = 0;
};

}  // namespace kestrova::platform
