#pragma once

#include <cstdint>
#include <string>

namespace kestrova::platform {

// What the engine is waiting for at a moment of an update, for a front end that tells the
// user (a silent unit otherwise looks like a frozen program).
struct Activity {
    enum class Kind {
        Connecting,       // opening and identifying the instrument: resource, attempt of limit
        AwaitingBlock,    // the unit has not yet taken image block `block` (counted from 1)
        FinishingUpdate,  // the image is sent; closing, verifying and rebooting follow
    };
    Kind kind = Kind::Connecting;
    std::string resource;
    int attempt = 0;
    int limit = 0;
    std::int64_t block = 0;
};

class ActivityReport {
  public:
    virtual ~ActivityReport() = default;
    virtual void report(const Activity& activity) = 0;
};

}  // namespace kestrova::platform
