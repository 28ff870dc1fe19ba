/*
 * Drives one transfer's progress window and reports its activity to the platform. open() creates,
 * titles and shows the window, then reports block 1 as awaited. blockAccepted() moves the bar and
 * reports the next awaited block, and the destructor reports that the update is finishing.
 * blockAccepted() uses window_ directly, so it needs an open() that returned true.
 */
#include "update/TransferWindow.h"

#include <algorithm>

#include "platform/Platform.h"
#include "update/OutcomeTexts.h"
#include "update/Waiting.h"

namespace kestrova {

TransferWindow::~TransferWindow() {
    // platform_ is null when open() never ran, so a window that was never opened reports nothing.
    if (!platform_ || !platform_->activity) return;
    platform::Activity activity;
    activity.kind = platform::Activity::Kind::FinishingUpdate;
    platform_->activity->report(activity);
}

void TransferWindow::reportAwaiting(std::int64_t block) const {
    if (!platform_ || !platform_->activity) return;
    platform::Activity activity;
    activity.kind = platform::Activity::Kind::AwaitingBlock;
    activity.block = block;
    platform_->activity->report(activity);
}

bool TransferWindow::open(const platform::Platform& platform) {
    platform_ = &platform;
    window_ = platform.progressWindows->create();
    if (!window_) return false;
    window_->setTitle(texts::kTransferTitle);
    window_->showControl(platform::kProgressBar, false);
    window_->showControl(platform::kPleaseWaitText, true);
    window_->showControl(platform::kCancelButton, false);
    waitSeconds(platform, 0.2);
    window_->show();
    // Blocks are numbered from 1 in the activity report.
    reportAwaiting(1);
    return true;
}

void TransferWindow::blockAccepted(std::int64_t total, std::int64_t imageSent,
                                   std::int64_t imageChars) {
    // On the first accepted block the waiting text gives way to the updating text and the bar.
    if (first_) {
        window_->showControl(platform::kUpdatingText, true);
        window_->showControl(platform::kPleaseWaitText, false);
        window_->showControl(platform::kProgressBar, true);
        first_ = false;
    }
    // An empty image has no percentage; the bar stays where it is.
    if (imageChars > 0) {
        // The position is set only on even percentages. For example, total 52 of 200 gives 26 and
        // moves the bar, while 50 of 200 gives 25 and leaves it. Because total may exceed
        // imageChars, the position is capped at 1000.
        const auto percent =
            static_cast<std::int64_t>(static_cast<double>(total) / imageChars * 100.0);
        if (percent % 2 == 0)
            window_->setPosition(static_cast<int>(std::min<std::int64_t>(percent, 1000)));
    }
    window_->setProgressBytes(imageSent, imageChars);
    // After the first block, blocksAccepted_ becomes 1 and block 2 is reported as awaited.
    reportAwaiting(++blocksAccepted_ + 1);
}

}  // namespace kestrova
