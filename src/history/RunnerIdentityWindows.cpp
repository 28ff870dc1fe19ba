#include <windows.h>

#include "history/RunnerIdentity.h"

namespace kestrova::history {

// The process runs with the UTF-8 code page (its manifest), so the A functions give UTF-8.
std::string operatorLoginName() {
    char name[257] = {};
    DWORD size = sizeof name;
    return GetUserNameA(name, &size) ? std::string(name) : std::string();
}

std::string stationName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = sizeof name;
    return GetComputerNameA(name, &size) ? std::string(name, size) : std::string();
}

}  // namespace kestrova::history
