// Register-based and memory operations. Every resource this library opens is
// message-based, so none of them applies: each answers VI_ERROR_NSUP_OPER for a valid
// handle (VI_ERROR_INV_OBJECT otherwise), without touching the caller's buffers.
#include "ObjectTable.h"
#include "vantrelvisa/vantrelvisa.h"

using namespace vantrelvisa;

namespace {

// Only the handle is examined. A valid handle gives VI_ERROR_NSUP_OPER, anything else
// VI_ERROR_INV_OBJECT, and the other arguments are ignored.
ViStatus notSupported(ViObject vi) {
    return ObjectTable::instance().find(vi) ? VI_ERROR_NSUP_OPER : VI_ERROR_INV_OBJECT;
}

}  // namespace

extern "C" {

// Defines one width's family by token pasting. For example, VANTRELVISA_IN_OUT(16) yields viIn16,
// viIn16Ex, viOut16, viOut16Ex, viMoveIn16, viMoveIn16Ex, viMoveOut16 and viMoveOut16Ex, typed
// with ViPUInt16, ViUInt16 or ViAUInt16. The Ex forms take ViBusAddress64. viPeek16 and viPoke16
// return nothing and do not look at the handle: peek stores 0 through a non-null pointer, and poke
// does nothing.
#define VANTRELVISA_IN_OUT(width)                                                                \
    ViStatus viIn##width(ViSession vi, ViUInt16, ViBusAddress, ViPUInt##width) {                 \
        return notSupported(vi);                                                                 \
    }                                                                                            \
    ViStatus viIn##width##Ex(ViSession vi, ViUInt16, ViBusAddress64, ViPUInt##width) {           \
        return notSupported(vi);                                                                 \
    }                                                                                            \
    ViStatus viOut##width(ViSession vi, ViUInt16, ViBusAddress, ViUInt##width) {                 \
        return notSupported(vi);                                                                 \
    }                                                                                            \
    ViStatus viOut##width##Ex(ViSession vi, ViUInt16, ViBusAddress64, ViUInt##width) {           \
        return notSupported(vi);                                                                 \
    }                                                                                            \
    ViStatus viMoveIn##width(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, ViAUInt##width) {  \
        return notSupported(vi);                                                                 \
    }                                                                                            \
    ViStatus viMoveIn##width##Ex(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize,              \
                                 ViAUInt##width) {                                               \
        return notSupported(vi);                                                                 \
    }                                                                                            \
    ViStatus viMoveOut##width(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, ViAUInt##width) { \
        return notSupported(vi);                                                                 \
    }                                                                                            \
    ViStatus viMoveOut##width##Ex(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize,             \
                                  ViAUInt##width) {                                              \
        return notSupported(vi);                                                                 \
    }                                                                                            \
    void viPeek##width(ViSession, ViAddr, ViPUInt##width value) {                                \
        if (value) *value = 0;                                                                   \
    }                                                                                            \
    void viPoke##width(ViSession, ViAddr, ViUInt##width) {}

// Four widths are expanded, 8, 16, 32 and 64. The macro is undefined afterwards so its name does
// not reach later code.
VANTRELVISA_IN_OUT(8)
VANTRELVISA_IN_OUT(16)
VANTRELVISA_IN_OUT(32)
VANTRELVISA_IN_OUT(64)
#undef VANTRELVISA_IN_OUT

ViStatus viMove(ViSession vi, ViUInt16, ViBusAddress, ViUInt16, ViUInt16, ViBusAddress, ViUInt16,
                ViBusSize) {
    // Source and destination arguments are never read; only the handle decides the code.
    return notSupported(vi);
}

ViStatus viMoveEx(ViSession vi, ViUInt16, ViBusAddress64, ViUInt16, ViUInt16, ViBusAddress64,
                  ViUInt16, ViBusSize) {
    // The same as viMove, with 64-bit addresses.
    return notSupported(vi);
}

ViStatus viMoveAsync(ViSession vi, ViUInt16, ViBusAddress, ViUInt16, ViUInt16, ViBusAddress,
                     ViUInt16, ViBusSize, ViPJobId jobId) {
    // The job id is set to VI_NULL before the status is chosen, so even an invalid handle leaves
    // no stale id.
    if (jobId) *jobId = VI_NULL;
    return notSupported(vi);
}

ViStatus viMoveAsyncEx(ViSession vi, ViUInt16, ViBusAddress64, ViUInt16, ViUInt16, ViBusAddress64,
                       ViUInt16, ViBusSize, ViPJobId jobId) {
    // The same as viMoveAsync, with 64-bit addresses.
    if (jobId) *jobId = VI_NULL;
    return notSupported(vi);
}

ViStatus viMapAddress(ViSession vi, ViUInt16, ViBusAddress, ViBusSize, ViBoolean, ViAddr,
                      ViPAddr address) {
    // A non-null output pointer receives a null address, whatever the handle.
    if (address) *address = nullptr;
    return notSupported(vi);
}

ViStatus viMapAddressEx(ViSession vi, ViUInt16, ViBusAddress64, ViBusSize, ViBoolean, ViAddr,
                        ViPAddr address) {
    // The same as viMapAddress, with a 64-bit offset.
    if (address) *address = nullptr;
    return notSupported(vi);
}

ViStatus viUnmapAddress(ViSession vi) {
    // There is never a mapping to undo; only the handle is checked.
    return notSupported(vi);
}

ViStatus viMemAlloc(ViSession vi, ViBusSize, ViPBusAddress offset) {
    // A non-null offset pointer receives 0 before the handle is checked.
    if (offset) *offset = 0;
    return notSupported(vi);
}

ViStatus viMemAllocEx(ViSession vi, ViBusSize, ViPBusAddress64 offset) {
    // The same as viMemAlloc, with a 64-bit offset.
    if (offset) *offset = 0;
    return notSupported(vi);
}

// The offset is ignored; only the handle decides the code.
ViStatus viMemFree(ViSession vi, ViBusAddress) {
    return notSupported(vi);
}

// The same as viMemFree, with a 64-bit offset.
ViStatus viMemFreeEx(ViSession vi, ViBusAddress64) {
    return notSupported(vi);
}

}  // extern "C"
