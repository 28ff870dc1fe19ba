#include "families/tarvik/FixedBlockTransfer.h"

#include "firmware/FirmwareImage.h"
#include "io/ReplyText.h"
#include "platform/Platform.h"
#include "update/BlockSendLoop.h"
#include "update/BlockText.h"
#include "update/ImageText.h"
#include "update/OutcomeTexts.h"
#include "update/TextRules.h"

namespace kestrova {
namespace {

// Tarvik blocks: exactly the file's maxblocksize characters each, the last one shorter and
// sent even when empty; the command names the block; the unit's answer contains "ok" when
// it took the block, otherwise it is the reason, kept without its double quotes.
class FixedBlocks : public BlockFraming {
  public:
    FixedBlocks(std::int32_t blockSize, const std::string& path, std::string& resultText)
        : blockSize_(blockSize), path_(path), resultText_(resultText) {}

    void fill(ImageText& image, std::string& command, bool& end) override {
        const auto size = static_cast<std::size_t>(blockSize_);
        if (image.take(command, size) < size) end = true;
    }

    void header(std::int32_t number, std::size_t chars, std::string& header) override {
        const std::string count = std::to_string(chars);
        header.assign(":diag:update:block? ").append(std::to_string(number)).append(", #");
        header.append(std::to_string(count.size())).append(count);
    }

    bool accepts(std::int32_t readStatus, const std::string& reply,
                 std::int32_t& stopStatus) override {
        const bool ok = text::contains(reply, "ok");
        if (readStatus == 0 && ok) return true;
        // A refused or unread block: the unit's own words are the reason.
        if (!ok) resultText_ = io::withoutAll(reply, "\"");
        stopStatus = readStatus;
        return false;
    }

    void imageUnreadable() override {
        resultText_ = text::fill(texts::kUtilityCannotOpen, {path_}) + texts::kFailedCyclePower;
    }
    void writeFailed() override { resultText_ = texts::kUnableToWrite; }

    bool emptyBlockEnds() const override { return false; }
    bool lastBlockWaitsForHash() const override { return false; }
    bool progressCountsTerminator() const override { return true; }

  private:
    std::int32_t blockSize_;
    const std::string& path_;
    std::string& resultText_;
};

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

    FixedBlocks framing(blockSize, image.path(), resultText);
    return sendBlocks(unit, image, headerLines, blockSize, unit.imageChars, framing, platform);
}

}  // namespace kestrova
