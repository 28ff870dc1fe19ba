#pragma once

#include <cstdint>

namespace kestrova::platform {

// The millisecond tick counter and sleeping. The counter is 32 bits and wraps; callers
// compare ticks by signed difference.
class Clock {
  public:
    virtual ~Clock() = default;
    virtual std::uint32_t tickMilliseconds() = 0;
    virtual void sleepMilliseconds(std::uint32_t milliseconds) = 0;
};

// The steady clock of the machine.
class SteadyClock final : public Clock {
  public:
    std::uint32_t tickMilliseconds() override;
    void sleepMilliseconds(std::uint32_t milliseconds) override;
};

}  // namespace kestrova::platform
