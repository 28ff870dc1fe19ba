#include <algorithm>

#include "platform/Platform.h"
#include "firmware/FirmwareImage.h"
#include "update/BlockText.h"
#include "families/durnel/LineBlockTransfer.h"
#include "update/ImageText.h"
#include "update/OutcomeTexts.h"
#include "update/TextRules.h"
#include "update/TransferBoxes.h"
#include "update/TransferWindow.h"
#include "update/Waiting.h"

namespace kestrova {
namespace {

// A short write is sent again; five attempts in all, so that a unit that keeps accepting
// part of a command cannot hold the transfer forever.
constexpr int kSendAttempts = 5;
constexpr std::uint32_t kReplyLength = 100;

// Sends one block command (its header, then the block) until the unit has taken all of it.
// 0 when accepted.
std::int32_t sendLineBlock(io::DurnelInstrument& unit, const std::string& header,
                           const std::string& block, std::string& reply) {
    const std::size_t length = header.size() + block.size();
    for (int attempt = 0; attempt < kSendAttempts; ++attempt) {
        std::uint32_t count = 0;
        std::int32_t status = unit.write(header, block, count);
        if (status != 0) return status;
        status = unit.readReply(reply, kReplyLength);
        if (status != 0) return status;
        const std::int32_t answer = text::decimalValue(reply);
        if (answer != 0) return answer;
        if (std::int64_t{count} - 1 == static_cast<std::int64_t>(length)) return 0;
    }
    return -1;
}

// Fills the next block: fillCount characters regardless of lines, then on to the end of the
// line. Sets end when the image ran out.
void fillLineBlock(ImageText& image, std::int32_t fillCount, std::string& block, bool& end) {
    block.clear();
    const auto fill = static_cast<std::size_t>(std::max(fillCount, 0));
    if (image.take(block, fill) < fill || !image.takeLine(block)) end = true;
}

// Fills header with the block command up to the character count, in place.
void lineBlockHeader(std::int32_t number, std::int32_t count, std::size_t chars,
                     std::string& header) {
    const std::string length = std::to_string(chars);
    header.assign(":diag:update:block? ").append(std::to_string(number)).append(", ");
    header.append(std::to_string(count)).append(", #");
    header.append(std::to_string(length.size())).append(length);
}

}  // namespace

namespace {

// Sets the unit's counts for the image and a block size the unit gave.
bool applyCounts(io::DurnelInstrument& unit, std::int32_t blockSize, const FirmwareImage& image,
                 const platform::Platform& platform) {
    unit.blockSize = blockSize;
    const std::int64_t chars = image.imageChars();
    const std::int64_t longestLine = image.longestLine();
    // Counted before the size test, so a refused image still reports its size.
    unit.imageChars = clampToInt32(chars);
    if (blockSize <= 0 || blockSize < longestLine) {
        showTransferBox(platform, texts::kBufferTooSmall, platform::Icon::Exclamation);
        return false;
    }

    unit.blockCount = clampToInt32((chars + blockSize - 1) / blockSize);
    if (chars > blockSize) {
        unit.fillCount = clampToInt32(std::max<std::int64_t>(0, blockSize - 2 * longestLine));
    } else {
        unit.fillCount = blockSize;
        unit.blockCount = 1;
    }
    return true;
}

void clearCounts(io::DurnelInstrument& unit) {
    unit.imageChars = 0;
    unit.fillCount = 0;
    unit.blockSize = 0;
    unit.blockCount = 0;
}

}  // namespace

bool scanImage(io::DurnelInstrument& unit, const FirmwareImage& image,
               const platform::Platform& platform) {
    clearCounts(unit);
    std::int32_t blockSize = 0;
    if (unit.queryBlockSize(blockSize) != 0) return false;
    return applyCounts(unit, blockSize, image, platform);
}

// Opens and checks the file at path into image, after the unit's block size was asked.
static bool scanImageAt(io::DurnelInstrument& unit, FirmwareImage& image, const std::string& path,
                        int headerLines, const platform::Platform& platform) {
    clearCounts(unit);
    std::int32_t blockSize = 0;
    if (unit.queryBlockSize(blockSize) != 0) return false;
    if (!openImageForTransfer(image, path, headerLines, platform)) return false;
    return applyCounts(unit, blockSize, image, platform);
}

bool scanImage(io::DurnelInstrument& unit, const std::string& path, int headerLines,
               const platform::Platform& platform) {
    FirmwareImage image;
    return scanImageAt(unit, image, path, headerLines, platform);
}

namespace {

// The transfer proper, once the unit's counts are set.
std::int32_t sendLineBlocks(io::DurnelInstrument& unit, FirmwareImage& image, int headerLines,
                            const platform::Platform& platform) {
    TextReader* reader = image.beginTransfer(headerLines);
    if (!reader) return -1;
    ImageText imageText;
    imageText.attach(*reader);

    TransferWindow window;
    if (!window.open(platform)) return -1;
    std::string block;
    if (!reserveBlock(block, unit.blockSize, unit.imageChars)) return -1;
    std::string reply;
    std::string header;

    std::int32_t number = 1;
    std::int64_t total = 0;
    std::int64_t imageSent = 0;
    bool end = false;
    bool compared = false;
    while (!end) {
        fillLineBlock(imageText, unit.fillCount, block, end);
        // The last block waits until every byte of the file went through the running hash:
        // a file that changed while it was sent never gets its last block to the unit.
        if (!compared && (end || block.empty() || imageText.atEnd())) {
            compared = true;
            if (!image.sentAsChecked()) return -1;
        }
        if (block.empty()) break;
        if (window.cancelConfirmed()) {
            unit.transferInterrupted = true;
            return -1;
        }
        lineBlockHeader(number, unit.blockCount, block.size(), header);
        const std::int32_t status = sendLineBlock(unit, header, block, reply);
        if (status != 0) return status;
        ++number;
        total += static_cast<std::int64_t>(header.size() + block.size());
        imageSent += static_cast<std::int64_t>(block.size());
        window.blockAccepted(total, imageSent, unit.imageChars);
        pumpMessages(platform);
    }
    return 0;
}

}  // namespace

std::int32_t uploadLineBlocks(io::DurnelInstrument& unit, const std::string& path, int headerLines,
                              const platform::Platform& platform) {
    unit.transferInterrupted = false;
    FirmwareImage image;
    if (!scanImageAt(unit, image, path, headerLines, platform)) return -1;
    return sendLineBlocks(unit, image, headerLines, platform);
}

std::int32_t uploadLineBlocks(io::DurnelInstrument& unit, FirmwareImage& image, int headerLines,
                              const platform::Platform& platform) {
    unit.transferInterrupted = false;
    if (!scanImage(unit, image, platform)) return -1;
    return sendLineBlocks(unit, image, headerLines, platform);
}

}  // namespace kestrova
