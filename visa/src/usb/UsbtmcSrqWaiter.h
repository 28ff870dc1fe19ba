#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// Waits for a USBTMC device's service requests on a thread of its own: the usbtmc driver
// reads the device's interrupt-IN endpoint and ends USBTMC488_IOCTL_WAIT_SRQ when an SRQ
// notification arrives. Each wait is short so that the thread stops soon when asked.
class UsbtmcSrqWaiter {
  public:
    using IoctlCall = int (*)(int fd, unsigned long request, void* argument);

    // VI_ERROR_NSUP_OPER when the driver has no SRQ wait (older kernels, other nodes).
    static ViStatus start(int fd, IoctlCall ioctlCall, std::function<void()> notify,
                          std::unique_ptr<UsbtmcSrqWaiter>& waiter);
    ~UsbtmcSrqWaiter();
    UsbtmcSrqWaiter(const UsbtmcSrqWaiter&) = delete;
    UsbtmcSrqWaiter& operator=(const UsbtmcSrqWaiter&) = delete;

  private:
    UsbtmcSrqWaiter(int fd, IoctlCall ioctlCall, std::function<void()> notify);
    void run();

    int fd_;
    IoctlCall ioctl_;
    std::function<void()> notify_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace vantrelvisa
