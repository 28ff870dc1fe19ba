#include "families/durnel/LineBlockTransfer.h"

#include <algorithm>

#include "firmware/FirmwareImage.h"
#include "platform/Platform.h"
#include "update/BlockSendLoop.h"
#include "update/BlockText.h"
#include "update/ImageText.h"
#include "update/OutcomeTexts.h"
#include "update/TextRules.h"
#include "update/TransferBoxes.h"

namespace kestrova {
namespace {

// Durnel blocks: fillCount characters regardless of lines, then on to the end of the line;
// the command names the block and the block count; the unit answers a number, 0 when it
// took the block.
class LineBlocks : public BlockFraming {
  public:
    explicit LineBlocks(const io::DurnelInstrument& unit) : unit_(unit) {}

    void fill(ImageText& image, std::string& command, bool& end) override {
        const auto fill = static_cast<std::size_t>(std::max(unit_.fillCount, 0));
        if (image.take(command, fill) < fill || !image.takeLine(command)) end = true;
    }

    void header(std::int32_t number, std::size_t chars, std::string& header) override {
        const std::string length = std::to_string(chars);
        header.assign(":diag:update:block? ").append(std::to_string(number)).append(", ");
        header.append(std::to_string(unit_.blockCount)).append(", #");
        header.append(std::to_string(length.size())).append(length);
    }

    bool accepts(std::int32_t readStatus, const std::string& reply,
                 std::int32_t& stopStatus) override {
        stopStatus = readStatus != 0 ? readStatus : text::decimalValue(reply);
        return stopStatus == 0;
    }

    bool emptyBlockEnds() const override { return true; }
    bool lastBlockWaitsForHash() const override { return true; }
    bool progressCountsTerminator() const override { return false; }

  private:
    const io::DurnelInstrument& unit_;
};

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
    LineBlocks framing(unit);
    return sendBlocks(unit, image, headerLines, unit.blockSize, unit.imageChars, framing, platform);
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
