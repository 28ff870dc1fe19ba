/*
 * Opens and checks a firmware file before a transfer by path, naming the file to the user when
 * that fails.
 */
#include "update/BlockTransfer.h"

#include "firmware/FirmwareHeader.h"
#include "update/OutcomeTexts.h"
#include "update/TextRules.h"
#include "update/TransferBoxes.h"

namespace kestrova {

bool openImageForTransfer(FirmwareImage& image, const std::string& path, int headerLines,
                          const platform::Platform& platform) {
    FirmwareHeader header;
    // Only the line count is set before the check; the local header is not kept.
    header.headerlength = headerLines;
    if (image.open(path) && image.checkImage(header)) return true;
    showTransferBox(platform, text::fill(texts::kCannotOpenFirmware, {path}), platform::Icon::None);
    return false;
}

}  // namespace kestrova
