#include "update/BlockSendLoop.h"

#include <string_view>

#include "update/BlockText.h"
#include "update/TransferWindow.h"
#include "update/Waiting.h"

namespace kestrova {
namespace {

// A short write is sent again; five attempts in all, so that a unit that keeps accepting
// part of a command cannot hold the transfer forever.
constexpr int kSendAttempts = 5;
constexpr std::uint32_t kReplyLength = 100;
// Room kept in front of a block's characters for its command header, which is written there
// once the block's length is known: the block is read into the command it goes out in, never
// copied. The longest header (two 11-character numbers and a 20-digit length) takes 67.
constexpr std::size_t kHeaderRoom = 96;

// Sends one block command, its terminator included, until the unit has taken all of it. True
// when it did; otherwise status says why it stopped.
bool sendBlock(io::Instrument& unit, BlockFraming& framing, std::string_view command,
               std::string& reply, std::int32_t& status) {
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
        std::uint32_t count = 0;
        status = unit.writeBytes(command, count);
        if (status != 0) {
            framing.writeFailed();
            return false;
        }
        reply.clear();
        const std::int32_t read = unit.readReply(reply, kReplyLength);
        if (!framing.accepts(read, reply, status)) return false;
        if (count == command.size()) return true;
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
    std::string command;
    if (!reserveBlock(command, blockSize + static_cast<std::int64_t>(kHeaderRoom), imageChars)) {
        return -1;
    }
    std::string reply;
    std::string header;

    std::int32_t number = 1;
    std::int64_t total = 0;
    std::int64_t imageSent = 0;
    bool end = false;
    bool compared = false;
    for (;;) {
        command.assign(kHeaderRoom, ' ');
        framing.fill(imageText, command, end);
        const std::size_t chars = command.size() - kHeaderRoom;
        // A file that changed while it was sent never gets its last block to the unit.
        if (framing.lastBlockWaitsForHash() && !compared &&
            (end || chars == 0 || imageText.atEnd())) {
            compared = true;
            if (!image.sentAsChecked()) return -1;
        }
        if (chars == 0 && framing.emptyBlockEnds()) return 0;
        if (window.cancelConfirmed()) {
            unit.transferInterrupted = true;
            return -1;
        }
        framing.header(number, chars, header);
        if (header.size() > kHeaderRoom) return -1;
        const std::size_t start = kHeaderRoom - header.size();
        command.replace(start, header.size(), header);
        command.push_back('\n');
        std::int32_t status = 0;
        const std::string_view sent = std::string_view(command).substr(start);
        if (!sendBlock(unit, framing, sent, reply, status)) return status;
        ++number;
        total += static_cast<std::int64_t>(header.size() + chars);
        if (framing.progressCountsTerminator()) ++total;
        imageSent += static_cast<std::int64_t>(chars);
        window.blockAccepted(total, imageSent, imageChars);
        pumpMessages(platform);
        if (end) return 0;
    }
}

}  // namespace kestrova
