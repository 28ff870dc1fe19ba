#include "gpib/GpibTimeout.h"

namespace vantrelvisa {
namespace {

// Length of each constant in microseconds, indexed by the constant; index 0 is TNONE.
constexpr uint64_t kDurationsUs[] = {
    0,      10,     30,      100,     300,      1000,     3000,      10000,     30000,
    100000, 300000, 1000000, 3000000, 10000000, 30000000, 100000000, 300000000, 1000000000,
};

}  // namespace

int gpibTimeoutFor(uint32_t milliseconds) {
    if (milliseconds == 0xFFFFFFFFu) return kGpibTimeoutNone;
    uint64_t wantedUs = uint64_t{milliseconds} * 1000;
    for (int constant = 1; constant <= kGpibTimeoutLongest; ++constant)
        if (kDurationsUs[constant] >= wantedUs) return constant;
    return kGpibTimeoutLongest;
}

}  // namespace vantrelvisa
