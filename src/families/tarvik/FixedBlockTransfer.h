#pragma once

#include <cstdint>
#include <string>

#include "families/tarvik/TarvikInstrument.h"
#include "firmware/FirmwareImage.h"
#include "update/BlockTransfer.h"

namespace kestrova {

// Tarvik preparation: sets imageChars.
bool countImageChars(io::TarvikInstrument& unit, const std::string& path, int headerLines,
                     const platform::Platform& platform);

// Tarvik transfer in blocks of exactly the file's maxblocksize. 0 with an empty resultText on
// success; 0 with the unit's reply (double quotes removed) when it refused a block; -1 or an
// I/O status on failure, resultText as described for each case in the implementation; -1
// when a confirmed cancel stopped it. The caller compares the running hash
// (image.sentAsChecked()) before it tells the unit to finish.
std::int32_t uploadFixedBlocks(io::TarvikInstrument& unit, FirmwareImage& image,
                               const std::string& blockSizeText, int headerLines,
                               std::string& resultText, const platform::Platform& platform);
std::int32_t uploadFixedBlocks(io::TarvikInstrument& unit, const std::string& path,
                               const std::string& blockSizeText, int headerLines,
                               std::string& resultText, const platform::Platform& platform);

}  // namespace kestrova
