#pragma once

#include <array>

#include "io/VisaTypes.h"

namespace kestrova::io {

// The VISA entry points, resolved by name in this order when the library loads.
inline constexpr std::array<const char*, 13> kVisaEntryPointNames = {
    "viOpenDefaultRM", "viFindRsrc",     "viFindNext", "viOpen", "viClose",
    "viStatusDesc",    "viPrintf",       "viScanf",    "viRead", "viWrite",
    "viSetAttribute",  "viGetAttribute", "viClear"};

struct VisaEntryPoints {
    ViOpenDefaultRMFn viOpenDefaultRM = nullptr;
    ViFindRsrcFn viFindRsrc = nullptr;
    ViFindNextFn viFindNext = nullptr;
    ViOpenFn viOpen = nullptr;
    ViCloseFn viClose = nullptr;
    ViStatusDescFn viStatusDesc = nullptr;
    ViPrintfFn viPrintf = nullptr;
    ViScanfFn viScanf = nullptr;
    ViReadFn viRead = nullptr;
    ViWriteFn viWrite = nullptr;
    ViSetAttributeFn viSetAttribute = nullptr;
    ViGetAttributeFn viGetAttribute = nullptr;
    ViClearFn viClear = nullptr;
    // Resolved when the library has them; a library without them serves unlocked sessions.
    ViLockFn viLock = nullptr;
    ViUnlockFn viUnlock = nullptr;
};

// The entry points of the loaded library, or nullptr unless every one of them was resolved.
const VisaEntryPoints* loadedVisa();
// The default resource manager session opened by the load; 0 when none is open.
ViSession resourceManager();

}  // namespace kestrova::io
