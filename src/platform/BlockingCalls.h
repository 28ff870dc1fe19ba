#pragma once

#include <functional>

namespace kestrova::platform {

// Runs one blocking call of the engine (a call into the I/O library that may wait for an
// instrument). The engine goes on only when the call has returned, so its steps keep their
// order. A front end with windows may run the call on a helper thread of its own, always the
// same one, and keep its windows drawn meanwhile; without such a front end the call runs in
// place.
class BlockingCalls {
  public:
    virtual ~BlockingCalls() = default;
    virtual void run(const std::function<void()>& call) = 0;
};

}  // namespace kestrova::platform
