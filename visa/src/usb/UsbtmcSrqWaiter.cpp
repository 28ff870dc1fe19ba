#include "usb/UsbtmcSrqWaiter.h"

#include <sys/ioctl.h>
// The driver's ioctl numbers need the _IO macros of sys/ioctl.h first.
#include <linux/usb/tmc.h>

#include <cerrno>

#include "usb/UsbtmcTransport.h"

namespace vantrelvisa {

namespace {

// One wait of the driver, in milliseconds: how soon a stop is noticed.
constexpr uint32_t kWaitSliceMs = 100;

}  // namespace

ViStatus UsbtmcSrqWaiter::start(int fd, IoctlCall ioctlCall, std::function<void()> notify,
                                std::unique_ptr<UsbtmcSrqWaiter>& waiter) {
    // A wait of one millisecond tells whether the driver knows the request at all.
    uint32_t probe = 1;
    // A request already asserted is taken by the thread's first wait.
    if (ioctlCall(fd, USBTMC488_IOCTL_WAIT_SRQ, &probe) != 0 && errno != ETIMEDOUT) {
        if (errno == ENOTTY || errno == EBADRQC || errno == EINVAL) return VI_ERROR_NSUP_OPER;
        return usbtmcIoFailure(errno);
    }
    waiter.reset(new UsbtmcSrqWaiter(fd, ioctlCall, std::move(notify)));
    return VI_SUCCESS;
}

UsbtmcSrqWaiter::UsbtmcSrqWaiter(int fd, IoctlCall ioctlCall, std::function<void()> notify)
    : fd_(fd), ioctl_(ioctlCall), notify_(std::move(notify)), thread_([this] { run(); }) {}

UsbtmcSrqWaiter::~UsbtmcSrqWaiter() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

bool UsbtmcSrqWaiter::takeStatusByte(uint8_t& statusByte) {
    std::lock_guard lock(mutex_);
    if (!statusByte_) return false;
    statusByte = *statusByte_;
    statusByte_.reset();
    return true;
}

bool UsbtmcSrqWaiter::takeRequest() {
    uint8_t statusByte = 0;
    if (ioctl_(fd_, USBTMC_IOCTL_GET_SRQ_STB, &statusByte) != 0) {
        // ENOMSG: taken by a serial poll in the meantime.
        if (errno == ENOMSG) return false;
        // Older drivers: their serial poll answers RQS and takes the request.
        if (ioctl_(fd_, USBTMC488_IOCTL_READ_STB, &statusByte) != 0) return false;
    }
    std::lock_guard lock(mutex_);
    statusByte_ = static_cast<uint8_t>(statusByte | 0x40);
    return true;
}

void UsbtmcSrqWaiter::run() {
    while (!stopping_) {
        uint32_t slice = kWaitSliceMs;
        if (ioctl_(fd_, USBTMC488_IOCTL_WAIT_SRQ, &slice) == 0) {
            if (takeRequest()) notify_();
        } else if (errno != ETIMEDOUT && errno != EINTR) {
            // The device went away (ENODEV) or the driver refuses: no more requests come.
            return;
        }
    }
}

}  // namespace vantrelvisa
