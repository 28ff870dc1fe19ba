#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "gpib/GpibLibrary.h"

namespace vantrelvisa {

// Watches one GPIB device for service requests on a thread of its own: linux-gpib sets RQS
// in a device descriptor's status when that device asserts SRQ. The status is looked at
// without waiting (a blocking ibwait would hold the library's process-wide lock), the
// device is serial-polled, and the polled status byte is kept for the next viReadSTB, since
// the poll has already taken the device's RQS.
class GpibSrqPoller {
  public:
    GpibSrqPoller(std::shared_ptr<const GpibLibrary> library, int descriptor,
                  std::function<void()> notify);
    ~GpibSrqPoller();
    GpibSrqPoller(const GpibSrqPoller&) = delete;
    GpibSrqPoller& operator=(const GpibSrqPoller&) = delete;

    // The status byte of the poll that answered the last request, once.
    bool takeStatusByte(uint8_t& statusByte);

  private:
    void run();

    std::shared_ptr<const GpibLibrary> library_;
    int descriptor_;
    std::function<void()> notify_;
    std::mutex mutex_;
    std::condition_variable stop_;
    bool stopping_ = false;
    std::optional<uint8_t> polled_;
    std::thread thread_;
};

}  // namespace vantrelvisa
