#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "sim/Config.h"

namespace kestrova::sim {

struct FaultInfo {
    const char* name;
    const char* argument;  // empty when the fault takes none
    const char* description;
};

// Every fault the simulator knows, in the order --help lists them.
const std::vector<FaultInfo>& faultTable();

// Applies one "NAME" or "NAME=ARG"; false with a message for an unknown name or bad argument.
bool applyFault(std::string_view faultText, Faults& faults, std::string& error);

}  // namespace kestrova::sim
