#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// Waits for a USBTMC device's service requests on a thread of its own: the usbtmc driver
// reads the device's interrupt-IN endpoint and ends USBTMC488_IOCTL_WAIT_SRQ when an SRQ
// notification arrives. The driver keeps the request asserted (and the wait ending at once)
// until its status byte is taken, so the waiter takes it (USBTMC_IOCTL_GET_SRQ_STB, or a
// serial poll on drivers without it) and keeps it, with RQS, for the next viReadSTB. Each
// wait is short so that the thread stops soon when asked.
class UsbtmcSrqWaiter {
  public:
    using IoctlCall = int (*)(int fd, unsigned long request, void* argument);

    // VI_ERROR_NSUP_OPER when the driver has no SRQ wait (older kernels, other nodes).
    static ViStatus start(int fd, IoctlCall ioctlCall, std::function<void()> notify,
                          std::unique_ptr<UsbtmcSrqWaiter>& waiter);
    ~UsbtmcSrqWaiter();

    // The status byte taken with the last request, once.
    bool takeStatusByte(uint8_t& statusByte);
    UsbtmcSrqWaiter(const UsbtmcSrqWaiter&) = delete;
    UsbtmcSrqWaiter& operator=(const UsbtmcSrqWaiter&) = delete;

  private:
    UsbtmcSrqWaiter(int fd, IoctlCall ioctlCall, std::function<void()> notify);
    void run();
    // Takes the asserted request from the driver; false when there was none after all.
    bool takeRequest();

    int fd_;
    IoctlCall ioctl_;
    std::function<void()> notify_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::optional<uint8_t> statusByte_;
    std::thread thread_;
};

}  // namespace vantrelvisa
