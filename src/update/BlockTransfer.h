#pragma once

#include <cstdint>
#include <string>

#include "firmware/FirmwareImage.h"
#include "io/Instrument.h"

namespace kestrova::platform {
struct Platform;
}

namespace kestrova {

// Block transfers of a firmware file's image part. Each sends the image text unchanged, in
// numbered blocks carried by IEEE 488.2 definite-length block arguments, while a progress
// window shows how far it has got. The file is streamed; memory does not grow with the image.

// A transfer stops before its next block when the user confirmed a cancel in its progress
// window: it returns -1 and sets the unit's transferInterrupted, which every transfer clears
// when it starts.

// The transfers send from a checked FirmwareImage: they read it again through its open
// descriptor and hash what they read. The forms that take a path open and check the file
// themselves first (tools and tests).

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

// Opens and checks the file at path for a transfer by path; false (after the box naming the
// file) when it cannot be opened or read.
bool openImageForTransfer(FirmwareImage& image, const std::string& path, int headerLines,
                          const platform::Platform& platform);

}  // namespace kestrova
