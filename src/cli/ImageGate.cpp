#include "cli/ImageGate.h"

#include "firmware/FileDigest.h"
#include "firmware/ImageFile.h"
#include "firmware/TextCompare.h"

namespace kestrova::cli {
namespace {

constexpr const char* kNotStarted = "The firmware update was not started: ";
constexpr const char* kNothingSent = " Nothing was sent to the unit.";

}  // namespace

bool imageMayBeSent(const std::string& filePath, const FirmwareHeader& header,
                    const std::string& expectedSha256, platform::MessageBoxes& boxes,
                    std::string& result) {
    if (!expectedSha256.empty()) {
        std::string digest;
        if (!fileSha256Hex(filePath, digest) || !equalsIgnoringCase(digest, expectedSha256)) {
            boxes.show({"The SHA-256 of the file, \"" + filePath + "\", is " +
                            (digest.empty() ? std::string("unreadable") : digest) +
                            ", not the " + expectedSha256 + " given.",
                        "Error", platform::Buttons::Ok, platform::Icon::Exclamation,
                        platform::Owner::FileSelectionPage});
            result = std::string(kNotStarted) +
                     "the SHA-256 of the firmware file differs from the one given." + kNothingSent;
            return false;
        }
    }
    ImageReport report;
    if (validateFirmwareImage(filePath, header, boxes, report)) return true;
    result = std::string(kNotStarted) + "the firmware image is damaged (" +
             describeImageFault(*report.fault) + ")." + kNothingSent;
    return false;
}

}  // namespace kestrova::cli
