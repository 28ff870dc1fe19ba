#pragma once

#include <cstdint>
#include <string>

#include "update/UpdateJob.h"

namespace kestrova {

// The durnel procedure over the shared skeleton: for an instrument or update image the unit
// goes into (or out of) its loader first, then the start command, the line blocks, the end
// command with the unit's checksum, a new connection and the last step by kind of image.
bool runDurnelUpdate(UpdateJob& job, const std::string& interfaceName, const std::string& address,
                     std::string& resultText);

}  // namespace kestrova
