/*
 * Checks a freshly read header in three steps and shows one message box for the first step that
 * fails. The steps are the common fields, then whether utilityrev orders after programRevision,
 * then the fields the named update method needs. The first and last failures show the
 * not-a-firmware-file text with an exclamation icon; the middle one shows the newer-program text
 * with no icon.
 */
#include "firmware/FirmwareValidation.h"

#include <climits>

#include "platform/TextCompare.h"

namespace kestrova {
namespace {

constexpr const char* kNewerProgramNeeded =
    "The Utility is not compatible with this firmware Revision file.  Please obtain a new "
    "copy of this Utility.";
constexpr const char* kNotAFirmwareFile =
    "The file chosen is not a firmware revision file or the firmware revision file is "
    "corrupted.  Please select another file.";

// Returns false every time, so a caller can return its result directly.
bool refuse(platform::MessageBoxes& boxes, const char* text, platform::Icon icon) {
    boxes.show({text, "Error", platform::Buttons::Ok, icon, platform::Owner::FileSelectionPage});
    return false;
}

// A headerlength of 0 counts as missing, and so does an empty model list.
bool hasCommonFields(const FirmwareHeader& header, std::size_t modelListCount) {
    return header.headerlength != 0 && !header.supportedio.empty() &&
           !header.updatemethod.empty() && !header.imagerev.empty() && !header.utilityrev.empty() &&
           modelListCount > 0;
}

// Method names compare with case ignored, and an unknown method fails. pelvorandrim needs no field
// beyond the common ones.
bool hasMethodFields(const FirmwareHeader& header) {
    const std::string& method = header.updatemethod;
    if (equalsIgnoringCase(method, "durnel") || equalsIgnoringCase(method, "durnelRamBased")) {
        return !header.imagetype.empty();
    }
    if (equalsIgnoringCase(method, "pelvorandrim")) return true;
    if (equalsIgnoringCase(method, "tarvik")) {
        // The fixed-block transfer sends blocks of maxblocksize characters: a size that is
        // not a positive number could never carry the image.
        return !header.imagesize.empty() && !header.imageaddress.empty() &&
               isPositiveDecimal(header.maxblocksize) && !header.imagetype.empty();
    }
    return false;
}

}  // namespace

// Overflow is caught digit by digit: value is a long long, and the loop stops once it passes
// INT_MAX, so "2147483648" fails at its last digit. "0", "00" and "+5" fail.
bool isPositiveDecimal(const std::string& text) {
    if (text.empty() || text.size() > 32) return false;
    long long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
        if (value > INT_MAX) return false;
    }
    return value > 0;
}

bool validateFirmwareHeader(const FirmwareHeader& header, std::size_t modelListCount,
                            platform::MessageBoxes& boxes) {
    if (!hasCommonFields(header, modelListCount)) {
        return refuse(boxes, kNotAFirmwareFile, platform::Icon::Exclamation);
    }
    // Only a utilityrev that orders after programRevision is refused; an equal or earlier one
    // passes.
    if (compareIgnoringCase(header.utilityrev, programRevision) > 0) {
        return refuse(boxes, kNewerProgramNeeded, platform::Icon::None);
    }
    if (!hasMethodFields(header)) {
        return refuse(boxes, kNotAFirmwareFile, platform::Icon::Exclamation);
    }
    return true;
}

}  // namespace kestrova
