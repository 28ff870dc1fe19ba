#pragma once

#include <cstdint>
#include <string>

#include "firmware/FirmwareImage.h"
#include "io/Instrument.h"
#include "update/ImageText.h"

namespace kestrova::platform {
struct Platform;
}

namespace kestrova {

// What a family's block transfer tells the shared send loop: how a block is cut from the
// image and framed, and how the unit's reply to it is read.
class BlockFraming {
  public:
    virtual ~BlockFraming() = default;

    // Appends the next block's characters to command (which holds room for the header in
    // front of them); sets end when the image ran out.
    virtual void fill(ImageText& image, std::string& command, bool& end) = 0;
    // Fills header with the block command up to the block's length, in place.
    virtual void header(std::int32_t number, std::size_t chars, std::string& header) = 0;
    // The unit's reply to a block, or the status of reading it. True when the unit took the
    // block (a short write is then sent again); otherwise stopStatus is what the transfer
    // returns, which may be 0 when the family keeps the unit's refusal as text.
    virtual bool accepts(std::int32_t readStatus, const std::string& reply,
                         std::int32_t& stopStatus) = 0;
    // The image could not be read from its file; the transfer returns -1.
    virtual void imageUnreadable() {}
    // A block's write failed with an I/O status, which the transfer returns.
    virtual void writeFailed() {}

    // True: an empty block means the image is done and is not sent. False: it is sent, as
    // the block that closes the transfer.
    virtual bool emptyBlockEnds() const = 0;
    // True: the last block is held back until the whole image went through the running hash,
    // and not sent when it differs from the checked digest.
    virtual bool lastBlockWaitsForHash() const = 0;
    // True: the progress counts the line terminator of each block command as sent text.
    virtual bool progressCountsTerminator() const = 0;
};

// The loop every block transfer shares: reads the image from the checked file through its
// running hash straight into the command that carries it, frames each block in place, sends it
// until the unit took all of it (five attempts), shows progress, and stops before the next block
// when the user confirmed a cancel (then -1, with the unit's transferInterrupted set). blockSize
// and imageChars size the block buffer and the progress. 0 when every block went; otherwise -1 or
// the status to stop with.
std::int32_t sendBlocks(io::Instrument& unit, FirmwareImage& image, int headerLines,
                        std::int64_t blockSize, std::int64_t imageChars, BlockFraming& framing,
                        const platform::Platform& platform);

}  // namespace kestrova
