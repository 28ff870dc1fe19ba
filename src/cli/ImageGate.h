#pragma once

#include <string>

#include "platform/MessageBoxes.h"
#include "update/UpdateJob.h"

namespace kestrova::cli {

// The last check of a firmware file before an update may reach the unit: the one pass over
// job.image (check, counts, digest), whose image must pass, and when expectedSha256 is given
// the file's SHA-256 must equal it (either letter case). True when the update may go on.
// Otherwise one message box (caption "Error") has been shown and result holds the outcome
// text of a run that sent nothing.
bool imageMayBeSent(UpdateJob& job, const std::string& expectedSha256,
                    platform::MessageBoxes& boxes, std::string& result);

}  // namespace kestrova::cli
