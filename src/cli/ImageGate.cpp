/*
 * Decides whether a firmware file may go to the unit. It checks the image once, then applies an
 * optional digest match and requires the check report to pass. Each refusal shows one error box
 * owned by the file selection page and writes an outcome text into result.
 */
#include "cli/ImageGate.h"

#include "firmware/ImageFile.h"
#include "platform/TextCompare.h"

namespace kestrova::cli {
namespace {

constexpr const char* kNotStarted = "The firmware update was not started: ";
constexpr const char* kNothingSent = " Nothing was sent to the unit.";

}  // namespace

bool imageMayBeSent(UpdateJob& job, const std::string& expectedSha256,
                    platform::MessageBoxes& boxes, std::string& result) {
    FirmwareImage& image = job.image;
    // One pass reads the file and fills both the report and the digest; its result feeds both
    // tests below.
    const bool read = image.checkImage(job.header);
    if (!expectedSha256.empty()) {
        const std::string& digest = image.sha256();
        // A failed read refuses here even when the digest text happens to match; an empty digest
        // is shown as "unreadable".
        if (!read || !equalsIgnoringCase(digest, expectedSha256)) {
            boxes.show({"The SHA-256 of the file, \"" + job.filePath + "\", is " +
                            (digest.empty() ? std::string("unreadable") : digest) + ", not the " +
                            expectedSha256 + " given.",
                        "Error", platform::Buttons::Ok, platform::Icon::Exclamation,
                        platform::Owner::FileSelectionPage});
            result = std::string(kNotStarted) +
                     "the SHA-256 of the firmware file differs from the one given." + kNothingSent;
            return false;
        }
    }
    // The digest test comes first, so a damaged file that also mismatches is reported as a digest
    // mismatch.
    if (read && image.report().passed()) return true;
    const ImageFault fault =
        image.report().fault.value_or(ImageFault{0, "the file cannot be read"});
    boxes.show({damagedImageText(job.filePath, fault), "Error", platform::Buttons::Ok,
                platform::Icon::Exclamation, platform::Owner::FileSelectionPage});
    result = std::string(kNotStarted) + "the firmware image is damaged (" +
             describeImageFault(fault) + ")." + kNothingSent;
    return false;
}

}  // namespace kestrova::cli
