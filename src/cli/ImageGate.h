#pragma once

#include <string>

#include "firmware/FirmwareHeader.h"
#include "platform/MessageBoxes.h"

namespace kestrova::cli {

// The last check of a firmware file before an update may reach the unit: the image must pass
// the image check, and when expectedSha256 is given the file's SHA-256 must equal it (either
// letter case). True when the update may go on. Otherwise one message box (caption "Error")
// has been shown and result holds the outcome text of a run that sent nothing.
bool imageMayBeSent(const std::string& filePath, const FirmwareHeader& header,
                    const std::string& expectedSha256, platform::MessageBoxes& boxes,
                    std::string& result);

}  // namespace kestrova::cli
