#include "UsbtmcSrqWaiter.h"

#include <sys/ioctl.h>
// The driver's ioctl numbers need the _IO macros of sys/ioctl.h first.
#include <linux/usb/tmc.h>

#include <cerrno>

#include "UsbtmcTransport.h"

namespace vantrelvisa {

namespace {

// One wait of the driver, in milliseconds: how soon a stop is noticed.
constexpr uint32_t kWaitSliceMs = 100;

}  // namespace

ViStatus UsbtmcSrqWaiter::start(int fd, IoctlCall ioctlCall, std::function<void()> notify,
                                std::unique_ptr<UsbtmcSrqWaiter>& waiter) {
    // A wait of one millisecond tells whether the driver knows the request at all.
    uint32_t probe = 1;
    bool pending = ioctlCall(fd, USBTMC488_IOCTL_WAIT_SRQ, &probe) == 0;
    if (!pending && errno != ETIMEDOUT) {
        if (errno == ENOTTY || errno == EBADRQC || errno == EINVAL) return VI_ERROR_NSUP_OPER;
        return usbtmcIoFailure(errno);
    }
    if (pending) notify();
    waiter.reset(new UsbtmcSrqWaiter(fd, ioctlCall, std::move(notify)));
    return VI_SUCCESS;
}

UsbtmcSrqWaiter::UsbtmcSrqWaiter(int fd, IoctlCall ioctlCall, std::function<void()> notify)
    : fd_(fd), ioctl_(ioctlCall), notify_(std::move(notify)), thread_([this] { run(); }) {}

UsbtmcSrqWaiter::~UsbtmcSrqWaiter() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void UsbtmcSrqWaiter::run() {
    while (!stopping_) {
        uint32_t slice = kWaitSliceMs;
        if (ioctl_(fd_, USBTMC488_IOCTL_WAIT_SRQ, &slice) == 0) {
            notify_();
        } else if (errno != ETIMEDOUT && errno != EINTR) {
            // The device went away (ENODEV) or the driver refuses: no more requests come.
            return;
        }
    }
}

}  // namespace vantrelvisa
