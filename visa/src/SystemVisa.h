#pragma once

#include <string>
#include <vector>

#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// The entry points of the VISA installed on the machine, to which this library passes the
// resources it does not serve itself (on Windows: GPIB, USB and every other bus but LAN).
// The first six are always there; the others may be null, and a call that needs a missing
// one is answered VI_ERROR_NSUP_OPER.
struct SystemVisaCalls {
    decltype(&viOpenDefaultRM) openDefaultRM = nullptr;
    decltype(&viOpen) open = nullptr;
    decltype(&viClose) close = nullptr;
    decltype(&viRead) read = nullptr;
    decltype(&viWrite) write = nullptr;
    decltype(&viSetAttribute) setAttribute = nullptr;

    decltype(&viFindRsrc) findRsrc = nullptr;
    decltype(&viFindNext) findNext = nullptr;
    decltype(&viStatusDesc) statusDesc = nullptr;
    decltype(&viParseRsrcEx) parseRsrcEx = nullptr;
    decltype(&viClear) clear = nullptr;
    decltype(&viReadSTB) readSTB = nullptr;
    decltype(&viAssertTrigger) assertTrigger = nullptr;
    decltype(&viTerminate) terminate = nullptr;
    decltype(&viLock) lock = nullptr;
    decltype(&viUnlock) unlock = nullptr;
    decltype(&viGpibControlREN) gpibControlREN = nullptr;
    decltype(&viUsbControlIn) usbControlIn = nullptr;
    decltype(&viUsbControlOut) usbControlOut = nullptr;
};

struct SystemVisa {
    std::string path;  // the file loaded, in full (UTF-8)
    SystemVisaCalls calls;
};

// The installed VISA, looked for once per process and kept loaded from then on; nullptr
// when there is none (always on systems where this library serves every bus itself).
const SystemVisa* systemVisa();

// For messages when there is none: which files were looked for, and why one that exists was
// not taken ("visa64.dll and visa32.dll in C:\Windows\system32").
std::string systemVisaSearchText();

// The names the installed VISA finds for `expression`, in its order; empty when there is no
// installed VISA, it cannot search or it finds nothing.
std::vector<std::string> findOnSystemVisa(const SystemVisa& visa, const std::string& expression);

// The resource name an alias of the installed VISA stands for (its own alias table, where
// users of its configuration tools keep theirs); empty when it knows no such alias.
std::string expandOnSystemVisa(const SystemVisa& visa, const std::string& alias);

}  // namespace vantrelvisa
