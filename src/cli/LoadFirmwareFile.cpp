#include "cli/LoadFirmwareFile.h"

#include <vector>

#include "firmware/FirmwareHeaderReader.h"
#include "firmware/FirmwareValidation.h"
#include "firmware/TextReader.h"

namespace kestrova::cli {

bool loadFirmwareFile(UpdateJob& job, const std::string& filePath, platform::MessageBoxes& boxes) {
    job.reset();
    job.filePath = filePath;
    TextReader file;
    if (!file.open(filePath)) {
        boxes.show({"Cannot open the firmware file \"" + filePath + "\".", "Error",
                    platform::Buttons::Ok, platform::Icon::Exclamation,
                    platform::Owner::FileSelectionPage});
        return false;
    }
    std::vector<std::string> modelList;
    return readFirmwareHeader(file, filePath, job.header, modelList, boxes) &&
           validateFirmwareHeader(job.header, modelList.size(), boxes);
}

}  // namespace kestrova::cli
