// Drives the VXI-11, HiSLIP and SOCKET read and write loops with a device that keeps
// answering as the input says (see HostileDevice.h); every call must return by its
// deadline.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "HostileDevice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto overrun = vantrelvisa::hostile::runScript(data, size);
    if (overrun.happened) {
        std::fprintf(stderr, "%s returned %lld ms after it started\n", overrun.call.c_str(),
                     static_cast<long long>(overrun.took.count()));
        std::abort();
    }
    return 0;
}
