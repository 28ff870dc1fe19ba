#include "io/ReplyText.h"
#include "platform/Platform.h"
#include "update/BlockText.h"
#include "firmware/FirmwareImage.h"
#include "families/tarvik/FixedBlockTransfer.h"
#include "update/ImageText.h"
#include "update/OutcomeTexts.h"
#include "update/TextRules.h"
#include "update/TransferWindow.h"
#include "update/Waiting.h"

namespace kestrova {
namespace {

constexpr int kSendAttempts = 5;
constexpr std::uint32_t kReplyLength = 100;

// Reads up to blockSize characters; sets end when the image ran out.
void fillFixedBlock(ImageText& image, std::int32_t blockSize, std::string& block, bool& end) {
    block.clear();
    const auto size = static_cast<std::size_t>(blockSize);
    if (image.take(block, size) < size) end = true;
}

// Fills header with the block command up to the character count, in place.
void fixedBlockHeader(std::int32_t number, std::size_t chars, std::string& header) {
    const std::string count = std::to_string(chars);
    header.assign(":diag:update:block? ").append(std::to_string(number)).append(", #");
    header.append(std::to_string(count.size())).append(count);
}

}  // namespace

bool countImageChars(io::TarvikInstrument& unit, const std::string& path, int headerLines,
                     const platform::Platform& platform) {
    unit.imageChars = 0;
    FirmwareImage image;
    if (!openImageForTransfer(image, path, headerLines, platform)) return false;
    unit.imageChars = clampToInt32(image.imageChars());
    return true;
}

std::int32_t uploadFixedBlocks(io::TarvikInstrument& unit, const std::string& path,
                               const std::string& blockSizeText, int headerLines,
                               std::string& resultText, const platform::Platform& platform) {
    resultText.clear();
    unit.transferInterrupted = false;
    unit.imageChars = 0;
    FirmwareImage image;
    if (!openImageForTransfer(image, path, headerLines, platform)) return -1;
    return uploadFixedBlocks(unit, image, blockSizeText, headerLines, resultText, platform);
}

std::int32_t uploadFixedBlocks(io::TarvikInstrument& unit, FirmwareImage& image,
                               const std::string& blockSizeText, int headerLines,
                               std::string& resultText, const platform::Platform& platform) {
    resultText.clear();
    unit.transferInterrupted = false;
    const std::int32_t blockSize = text::decimalValue(blockSizeText);
    unit.imageChars = clampToInt32(image.imageChars());
    // No block could carry any text: refuse rather than send empty blocks without end.
    if (blockSize <= 0) return -1;

    TextReader* reader = image.beginTransfer(headerLines);
    if (!reader) {
        resultText = text::fill(texts::kUtilityCannotOpen, {image.path()}) +
                     texts::kFailedCyclePower;
        return -1;
    }
    ImageText imageText;
    imageText.attach(*reader);

    TransferWindow window;
    if (!window.open(platform)) return -1;
    std::string block;
    if (!reserveBlock(block, blockSize, unit.imageChars)) return -1;

    std::int32_t number = 1;
    std::int64_t total = 0;
    std::int64_t imageSent = 0;
    bool end = false;
    std::string reply;
    std::string header;
    for (;;) {
        fillFixedBlock(imageText, blockSize, block, end);
        if (window.cancelConfirmed()) {
            unit.transferInterrupted = true;
            return -1;
        }
        fixedBlockHeader(number, block.size(), header);
        const std::uint64_t expected = header.size() + block.size() + 1;

        bool accepted = false;
        for (int attempt = 0; attempt < kSendAttempts && !accepted; ++attempt) {
            std::uint32_t count = 0;
            std::int32_t status = unit.write(header, block, count);
            if (status != 0) {
                resultText = texts::kUnableToWrite;
                return status;
            }
            reply.clear();
            status = unit.readReply(reply, kReplyLength);
            if (status != 0 || !text::contains(reply, "ok")) {
                // A refused or unread block: the unit's own words are the reason.
                if (!text::contains(reply, "ok")) resultText = io::withoutAll(reply, "\"");
                return status;
            }
            accepted = count == expected;
        }
        if (!accepted) return -1;

        ++number;
        total += static_cast<std::int64_t>(expected);
        imageSent += static_cast<std::int64_t>(block.size());
        window.blockAccepted(total, imageSent, unit.imageChars);
        pumpMessages(platform);
        if (end) return 0;
    }
}

}  // namespace kestrova
