#pragma once

#include <cstdint>
#include <string>

#include "firmware/FirmwareImage.h"

namespace kestrova::cli {

// What a fleet's check of a firmware file found that each target needs to send the file
// without a pass of its own: the counts the transfers use and the stamp of the file checked.
// The digest travels as --sha256.
struct CheckedImage {
    std::int64_t imageChars = 0;
    std::int64_t longestLine = 0;
    FileStamp stamp;
};

CheckedImage checkedImageOf(const FirmwareImage& image);

// The value of the hidden --checked-image option: six decimal numbers separated by commas.
std::string checkedImageText(const CheckedImage& checked);
// False when text is not such a value.
bool parseCheckedImage(const std::string& text, CheckedImage& checked);

}  // namespace kestrova::cli
