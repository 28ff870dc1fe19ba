#pragma once

#include <string>

#include "firmware/FirmwareHeader.h"
#include "firmware/FirmwareImage.h"
#include "firmware/ImageCheck.h"
#include "firmware/TextReader.h"
#include "platform/MessageBoxes.h"

namespace kestrova {

// Checks the image part of a firmware file open at its start, streaming: the header is
// skipped as the header reader counted it (headerlength pieces of at most 98 characters and
// their LF), and the rest, read by the same text rules as the block transfers send it (a
// byte 0xFF ends it, as it ends their count and their blocks), goes through ImageCheck.
void checkFirmwareImage(TextReader& file, const FirmwareHeader& header, ImageReport& report);

// The image check as a step after the header validation: the pass over the open image
// (check, counts, digest). True when the image passed. Otherwise shows one message box
// (caption "Error", exclamation, OK, owned by the file selection page) naming the line and
// the fault, and returns false. image.report() holds what the check found either way.
bool validateFirmwareImage(FirmwareImage& image, const FirmwareHeader& header,
                           platform::MessageBoxes& boxes);

// The text of the message box for a damaged image.
std::string damagedImageText(const std::string& filePath, const ImageFault& fault);

}  // namespace kestrova
