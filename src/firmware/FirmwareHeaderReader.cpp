#include "firmware/FirmwareHeaderReader.h"

#include <climits>
#include <cstdlib>

#include "firmware/HeaderLexer.h"
#include "firmware/HeaderLine.h"
#include "platform/TextCompare.h"

namespace kestrova {
namespace {

void showError(platform::MessageBoxes& boxes, std::string text) {
    boxes.show({std::move(text), "Error", platform::Buttons::Ok, platform::Icon::Exclamation,
                platform::Owner::FileSelectionPage});
}

// Example: "<2.0,3.1-3.4,5.0" gives revsBelow "2.0", the range 3.1 to 3.4 and the single revision
// "5.0". Empty items from doubled or trailing commas are passed on and dropped there.
void addUnsupportedRevisions(FirmwareHeader& header, const std::string& list) {
    if (list.empty()) return;
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = list.find(',', start);
        if (comma == std::string::npos) {
            addUnsupportedRevision(header, list.substr(start));
            return;
        }
        addUnsupportedRevision(header, list.substr(start, comma - start));
        start = comma + 1;
    }
}

// Files one key line of lines 2 to N.
void storeField(FirmwareHeader& header, std::vector<std::string>& modelList, const std::string& key,
                const std::string& value) {
    switch (HeaderLexer::keywordCode(key)) {
        case HeaderLexer::kRevsNotSupported:
            addUnsupportedRevisions(header, value);
            break;
        case HeaderLexer::kModel:
            header.models.push_back(value);
            // Each model is kept both in the header and in the caller's list.
            modelList.push_back(value);
            break;
        case HeaderLexer::kSupportedIo:
            header.supportedio = toLowerAscii(value);
            break;
        case HeaderLexer::kHeaderLength:
            break;  // the count of line 1 stays
        case HeaderLexer::kImageRev:
            header.imagerev = value;
            break;
        case HeaderLexer::kUtilityRev:
            header.utilityrev = value;
            break;
        case HeaderLexer::kUpdateDescription:
            header.updatedescription = value;
            break;
        case HeaderLexer::kImageChecksum:
            header.imagechecksum = value;
            break;
        case HeaderLexer::kImageAddress:
            header.imageaddress = value;
            break;
        case HeaderLexer::kUpdateMethod:
            header.updatemethod = value;
            break;
        case HeaderLexer::kImageType:
            header.imagetype = value;
            break;
        case HeaderLexer::kMaxBlockSize:
            header.maxblocksize = value;
            break;
        case HeaderLexer::kImageSize:
            header.imagesize = value;
            break;
        default:
            break;  // not a key
    }
}

}  // namespace

int decimalValue(const std::string& text) {
    // strtoll takes the leading digits and gives 0 when there are none. For example, "12abc" gives
    // 12, and "99999999999" is clamped to INT_MAX.
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

void addUnsupportedRevision(FirmwareHeader& header, const std::string& entry) {
    // Checked in this order, so an entry with any '<' is treated as a lower bound. The value is
    // the entry without its first character, so "<2.0" gives "2.0". A second entry of the same
    // kind replaces the first.
    if (entry.find('<') != std::string::npos) {
        header.revsBelow = entry.substr(1);
    } else if (entry.find('>') != std::string::npos) {
        header.revsAbove = entry.substr(1);
    } else if (const auto dash = entry.find('-'); dash != std::string::npos) {
        header.rangeLows.push_back(entry.substr(0, dash));
        header.rangeHighs.push_back(entry.substr(dash + 1));
    } else if (!entry.empty()) {
        header.excludedRevs.push_back(entry);
    }
}

bool readHeaderPiece(TextReader& file, std::string& piece) {
    // A buffer of kHeaderPieceChars + 1 holds a piece and its terminating NUL.
    return file.readLine(piece, kHeaderPieceChars + 1);
}

long skipHeaderLines(TextReader& file, int lines) {
    std::string piece;
    long wholeLines = 0;
    for (int i = 0; i < lines; ++i) {
        // A read that takes nothing means every further read takes nothing too.
        if (!readHeaderPiece(file, piece)) break;
        // Only pieces ending in a newline count, so the result is the number of whole lines. Each
        // step consumes one piece, so lines longer than a piece use up more than one step.
        if (piece.back() == '\n') ++wholeLines;
    }
    return wholeLines;
}

bool readFirmwareHeader(TextReader& file, const std::string& filePath, FirmwareHeader& header,
                        std::vector<std::string>& modelList, platform::MessageBoxes& boxes) {
    std::string piece;
    // An empty file is accepted, and the header keeps whatever it held before.
    if (!readHeaderPiece(file, piece)) return true;  // empty file

    std::string key;
    std::string value;
    if (!parseHeaderLine(piece, key, value)) {
        showError(boxes, "The file, \"" + filePath +
                             "\", is not a valid firmware update file.  Please select another "
                             "file.");
        return false;
    }
    if (!equalsIgnoringCase(key, "headerlength")) {
        showError(boxes, "Please select a valid firmware update file");
        return false;
    }
    // A value with no leading digits gives 0, and the loop below then stops at the first further
    // piece.
    header.headerlength = decimalValue(value);

    int line = 1;
    while (readHeaderPiece(file, piece)) {
        if (line >= header.headerlength) break;  // the piece is read but not used
        ++line;
        // Pieces that do not start with '%' still count toward headerlength.
        if (piece.empty() || piece[0] != '%') continue;
        key.clear();
        value.clear();
        if (!parseHeaderLine(piece, key, value)) continue;
        storeField(header, modelList, key, value);
    }
    return true;
}

}  // namespace kestrova
