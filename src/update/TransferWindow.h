#pragma once

#include <cstdint>
#include <memory>

#include "platform/ProgressWindow.h"

namespace kestrova::platform {
struct Platform;
}

namespace kestrova {

// The progress window of one block transfer, destroyed with this object on every return.
class TransferWindow {
  public:
    // Creates the window hidden with its waiting text, waits 0.2 s while pumping messages,
    // then shows it. False when the platform could not make a window.
    bool open(const platform::Platform& platform);

    // After each accepted block: total is what the transfer counts toward the bar, imageChars
    // the image's size; imageSent is the image characters sent so far.
    void blockAccepted(std::int64_t total, std::int64_t imageSent, std::int64_t imageChars);

    // The user confirmed a cancel in the window: the transfer stops before its next block.
    bool cancelConfirmed() const { return window_ && window_->cancelConfirmed(); }

    // Tells the platform's activity report that the image is sent and the update is closing.
    ~TransferWindow();
    TransferWindow() = default;
    TransferWindow(const TransferWindow&) = delete;
    TransferWindow& operator=(const TransferWindow&) = delete;

  private:
    void reportAwaiting(std::int64_t block) const;

    const platform::Platform* platform_ = nullptr;
    std::int64_t blocksAccepted_ = 0;
    std::unique_ptr<platform::ProgressWindow> window_;
    bool first_ = true;
};

}  // namespace kestrova
