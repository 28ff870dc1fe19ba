#pragma once

#include <string>

#include "platform/MessageBoxes.h"
#include "update/UpdateJob.h"

namespace kestrova::cli {

// Reads and checks the file as the wizard's file page does after the user has chosen it,
// into the job (which is reset first). False when the file cannot be opened or is refused;
// the reason was shown through boxes.
bool loadFirmwareFile(UpdateJob& job, const std::string& filePath, platform::MessageBoxes& boxes);

}  // namespace kestrova::cli
