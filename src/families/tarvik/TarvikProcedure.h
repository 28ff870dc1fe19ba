#pragma once

#include <cstdint>
#include <string>

#include "update/UpdateJob.h"

namespace kestrova {

// The tarvik procedure over the shared skeleton: the start command with the file's address
// and size, the fixed blocks, the end command, the new image's revision and boot priority
// read back, then the reboot question.
bool runTarvikUpdate(UpdateJob& job, const std::string& interfaceName, const std::string& address,
                     std::string& resultText);

}  // namespace kestrova
