/*
 * Pumps the thread's window messages if the platform has a pump, and waits on the platform clock
 * in short sleeps so that messages are still handled while time passes.
 */
#include "update/Waiting.h"

#include <cstdint>

#include "platform/Platform.h"

namespace kestrova {
namespace {
constexpr std::uint32_t kSleepMilliseconds = 300;
}

void pumpMessages(const platform::Platform& platform) {
    if (platform.pump) platform.pump->pumpMessages();
}

void waitSeconds(const platform::Platform& platform, double seconds) {
    const auto span = static_cast<std::uint32_t>(static_cast<std::int64_t>(seconds * 1000.0));
    const std::uint32_t deadline = platform.clock->tickMilliseconds() + span;
    // The signed difference stays negative until the deadline even across a counter wrap, e.g.
    // deadline 100 and now 0xFFFFFF00 gives -356.
    while (static_cast<std::int32_t>(platform.clock->tickMilliseconds() - deadline) < 0) {
        platform.clock->sleepMilliseconds(kSleepMilliseconds);
        pumpMessages(platform);
    }
}

}  // namespace kestrova
