#pragma once

#include <cstdint>
#include <string>

#include "families/durnel/DurnelInstrument.h"
#include "firmware/FirmwareImage.h"
#include "update/BlockTransfer.h"

namespace kestrova {

// Durnel preparation: asks the unit's block size, takes the image's characters and its
// longest line from the checked image, and sets imageChars, blockSize, blockCount and
// fillCount (never negative: a block size below twice the longest line gives one line per
// block).
bool scanImage(io::DurnelInstrument& unit, const FirmwareImage& image,
               const platform::Platform& platform);
bool scanImage(io::DurnelInstrument& unit, const std::string& path, int headerLines,
               const platform::Platform& platform);

// Durnel transfer in line-aligned blocks. 0 on success; -1 when the preparation, the file,
// the window or a short write that five attempts did not cure fails; otherwise the first
// nonzero I/O status or the nonzero number the unit answered to a block; -1 when a confirmed
// cancel stopped it. The last block is held back until the whole file went through the
// running hash: when that differs from the checked digest, the last block is not sent, -1 is
// returned and image.changedWhileSending() says why.
std::int32_t uploadLineBlocks(io::DurnelInstrument& unit, FirmwareImage& image, int headerLines,
                              const platform::Platform& platform);
std::int32_t uploadLineBlocks(io::DurnelInstrument& unit, const std::string& path, int headerLines,
                              const platform::Platform& platform);

}  // namespace kestrova
