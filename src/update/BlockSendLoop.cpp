#include "update/BlockSendLoop.h"

#include "update/BlockText.h"
#include "update/TransferWindow.h"
#include "update/Waiting.h"

namespace kestrova {
namespace {

// A short write is sent again; five attempts in all, so that a unit that keeps accepting
// part of a command cannot hold the transfer forever.
constexpr int kSendAttempts = 5;
constexpr std::uint32_t kReplyLength = 100;

// Sends one block command (its header, then the block) until the unit has taken all of it,
// the terminator included. True when it did; otherwise status says why it stopped.
bool sendBlock(io::Instrument& unit, BlockFraming& framing, const std::string& header,
               const std::string& block, std::string& reply, std::int32_t& status) {
    const std::uint64_t expected = header.size() + block.size() + 1;
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
        std::uint32_t count = 0;
        status = unit.write(header, block, count);
        if (status != 0) {
            framing.writeFailed();
            return false;
        }
        reply.clear();
        const std::int32_t read = unit.readReply(reply, kReplyLength);
        if (!framing.accepts(read, reply, status)) return false;
        if (count == expected) return true;
    }
    status = -1;
    return false;
}

}  // namespace

std::int32_t sendBlocks(io::Instrument& unit, FirmwareImage& image, int headerLines,
                        std::int64_t blockSize, std::int64_t imageChars, BlockFraming& framing,
                        const platform::Platform& platform) {
    TextReader* reader = image.beginTransfer(headerLines);
    if (!reader) {
        framing.imageUnreadable();
        return -1;
    }
    ImageText imageText;
    imageText.attach(*reader);

    TransferWindow window;
    if (!window.open(platform)) return -1;
    std::string block;
    if (!reserveBlock(block, blockSize, imageChars)) return -1;
    std::string reply;
    std::string header;

    std::int32_t number = 1;
    std::int64_t total = 0;
    std::int64_t imageSent = 0;
    bool end = false;
    bool compared = false;
    for (;;) {
        framing.fill(imageText, block, end);
        // A file that changed while it was sent never gets its last block to the unit.
        if (framing.lastBlockWaitsForHash() && !compared &&
            (end || block.empty() || imageText.atEnd())) {
            compared = true;
            if (!image.sentAsChecked()) return -1;
        }
        if (block.empty() && framing.emptyBlockEnds()) return 0;
        if (window.cancelConfirmed()) {
            unit.transferInterrupted = true;
            return -1;
        }
        framing.header(number, block.size(), header);
        std::int32_t status = 0;
        if (!sendBlock(unit, framing, header, block, reply, status)) return status;
        ++number;
        total += static_cast<std::int64_t>(header.size() + block.size());
        if (framing.progressCountsTerminator()) ++total;
        imageSent += static_cast<std::int64_t>(block.size());
        window.blockAccepted(total, imageSent, imageChars);
        pumpMessages(platform);
        if (end) return 0;
    }
}

}  // namespace kestrova
