#pragma once

namespace kestrova::platform {
struct Platform;
}

namespace kestrova {

// Dispatches every window message waiting for the thread.
void pumpMessages(const platform::Platform& platform);

// Waits at least the given time on the tick counter in 300 ms sleeps, pumping messages after
// each sleep. Correct across a wrap of the 32-bit counter.
void waitSeconds(const platform::Platform& platform, double seconds);

}  // namespace kestrova
