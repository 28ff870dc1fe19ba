/*
 * Loads a firmware file for a command-line run, leaving the job holding the open image and its
 * checked header, and turns each failure into an exit status.
 */
#include "cli/LoadFirmwareFile.h"

#include <vector>

#include "cli/Commands.h"
#include "firmware/FirmwareHeaderReader.h"
#include "firmware/FirmwareValidation.h"
#include "firmware/TextReader.h"

namespace kestrova::cli {

namespace {
constexpr int kExitRefused = 2;
}  // namespace

int loadFirmwareFile(UpdateJob& job, const std::string& filePath, platform::MessageBoxes& boxes) {
    job.reset();
    job.filePath = filePath;
    if (!job.image.open(filePath)) {
        boxes.show({"Cannot open the firmware file \"" + filePath + "\".", "Error",
                    platform::Buttons::Ok, platform::Icon::Exclamation,
                    platform::Owner::FileSelectionPage});
        return kExitCannotOpen;
    }
    std::vector<std::string> modelList;
    // && short-circuits, so validation runs only when the header was read; either failure yields
    // kExitRefused, its reason already shown through boxes.
    const bool accepted = job.image.readHeader(job.header, modelList, boxes) &&
                          validateFirmwareHeader(job.header, modelList.size(), boxes);
    return accepted ? 0 : kExitRefused;
}

}  // namespace kestrova::cli
