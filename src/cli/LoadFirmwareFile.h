#pragma once

#include <string>

#include "platform/MessageBoxes.h"
#include "update/UpdateJob.h"

namespace kestrova::cli {

// Opens the file into job.image, where it stays open for the update, and reads and checks
// its header as the wizard's file page does after the user has chosen it, into the job
// (which is reset first). 0 when the file is loaded and accepted; otherwise the
// exit status of the command, kExitCannotOpen or 2 (refused), and the reason was shown
// through boxes.
int loadFirmwareFile(UpdateJob& job, const std::string& filePath, platform::MessageBoxes& boxes);

}  // namespace kestrova::cli
