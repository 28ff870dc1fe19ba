/*
 * Reads and waits on the steady clock in milliseconds.
 */
#include <chrono>
#include <thread>

#include "platform/Clock.h"

namespace kestrova::platform {

std::uint32_t SteadyClock::tickMilliseconds() {
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    // Only the low 32 bits are kept, so the tick wraps to 0 about every 49.7 days.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

void SteadyClock::sleepMilliseconds(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace kestrova::platform
