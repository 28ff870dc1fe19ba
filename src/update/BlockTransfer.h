#pragma once

#include <cstdint>
#include <string>

#include "firmware/FirmwareImage.h"

namespace kestrova::platform {
struct Platform;
}

namespace kestrova {

// Block transfers of a firmware file's image part. Each family's transfer (in its folder
// under families/) sends the image text unchanged, in
// numbered blocks carried by IEEE 488.2 definite-length block arguments, while a progress
// window shows how far it has got. The file is streamed; memory does not grow with the image.

// A transfer stops before its next block when the user confirmed a cancel in its progress
// window: it returns -1 and sets the unit's transferInterrupted, which every transfer clears
// when it starts.

// The transfers send from a checked FirmwareImage: they read it again through its open
// descriptor and hash what they read. The forms that take a path open and check the file
// themselves first (tools and tests).

// Opens and checks the file at path for a transfer by path; false (after the box naming the
// file) when it cannot be opened or read.
bool openImageForTransfer(FirmwareImage& image, const std::string& path, int headerLines,
                          const platform::Platform& platform);

}  // namespace kestrova
