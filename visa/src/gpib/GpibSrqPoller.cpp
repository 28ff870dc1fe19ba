/*
 * Polls one linux-gpib device descriptor every 20 ms on a thread started by the constructor. When
 * the status word shows RQS and a serial poll returns a byte with the RQS bit set, the byte is
 * kept in polled_ under mutex_, and notify_ is then called with the lock released. takeStatusByte
 * hands that byte out once. The destructor sets stopping_ and wakes the thread before joining it.
 */
#include "gpib/GpibSrqPoller.h"

#include <chrono>

namespace vantrelvisa {

namespace {

// How often the device's status is looked at.
constexpr std::chrono::milliseconds kInterval{20};
constexpr uint8_t kRqsBit = 0x40;

}  // namespace

// thread_ is the last member declared, so every field that run reads is built before the thread
// starts.
GpibSrqPoller::GpibSrqPoller(std::shared_ptr<const GpibLibrary> library, int descriptor,
                             std::function<void()> notify)
    : library_(std::move(library)),
      descriptor_(descriptor),
      notify_(std::move(notify)),
      thread_([this] { run(); }) {}

GpibSrqPoller::~GpibSrqPoller() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    stop_.notify_all();
    if (thread_.joinable()) thread_.join();
}

bool GpibSrqPoller::takeStatusByte(uint8_t& statusByte) {
    std::lock_guard lock(mutex_);
    if (!polled_) return false;
    statusByte = *polled_;
    // Reset so the same byte is never handed out twice; a newer poll simply overwrites an unread
    // one.
    polled_.reset();
    return true;
}

void GpibSrqPoller::run() {
    std::unique_lock lock(mutex_);
    while (!stop_.wait_for(lock, kInterval, [&] { return stopping_; })) {
        // Released during the library calls so that takeStatusByte and the destructor never wait
        // on the bus.
        lock.unlock();
        GpibResult status = library_->currentStatus(descriptor_);
        bool requested = false;
        char statusByte = 0;
        if (!status.failed() && (status.value & gpib::kRqs)) {
            GpibResult poll = library_->serialPoll(descriptor_, statusByte);
            requested = !poll.failed() && (statusByte & kRqsBit);
        }
        lock.lock();
        if (requested) {
            polled_ = static_cast<uint8_t>(statusByte);
            // notify_ runs unlocked because a callback that calls takeStatusByte would otherwise
            // deadlock on the non-recursive mutex.
            lock.unlock();
            notify_();
            lock.lock();
        }
    }
}

}  // namespace vantrelvisa
