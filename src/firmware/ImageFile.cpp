/*
 * Joins the text reader, the image check and the message box. checkFirmwareImage skips the header
 * lines and streams the rest in 64 KiB pieces through ImageCheck. It stops at the first 0xFF byte
 * and copies the finished report out. validateFirmwareImage has the image run its check and turns
 * a fault into one error box, whose text damagedImageText builds.
 */
#include "firmware/ImageFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "firmware/FirmwareHeaderReader.h"

namespace kestrova {
namespace {

constexpr std::size_t kChunkChars = 1 << 16;

}  // namespace

void checkFirmwareImage(TextReader& file, const FirmwareHeader& header, ImageReport& report) {
    // The image's first line is the one after the header lines, so fault lines match the file.
    ImageCheck check(1 + skipHeaderLines(file, header.headerlength));
    std::vector<char> chunk(kChunkChars);
    for (;;) {
        const std::size_t got = file.read(chunk.data(), chunk.size());
        if (got == 0) break;
        // Only the bytes before the 0xFF are fed; the 0xFF and everything after it are never
        // checked.
        const void* ff = std::memchr(chunk.data(), 0xFF, got);
        const std::size_t taken =
            ff ? static_cast<std::size_t>(static_cast<const char*>(ff) - chunk.data()) : got;
        check.feed(std::string_view(chunk.data(), taken));
        if (ff) {
            check.warn("a byte 0xFF on line " + std::to_string(check.currentLine()) +
                       " ends the image: nothing after it is sent");
            break;
        }
    }
    // finish runs either way, so an image cut short by 0xFF still needs its termination record
    // before that byte.
    check.finish(header);
    report = check.report();
}

bool validateFirmwareImage(FirmwareImage& image, const FirmwareHeader& header,
                           platform::MessageBoxes& boxes) {
    if (image.checkImage(header) && image.report().passed()) return true;
    // When checkImage fails without recording a fault, the function returns false without showing
    // a box.
    if (!image.report().fault) return false;
    boxes.show({damagedImageText(image.path(), *image.report().fault), "Error",
                platform::Buttons::Ok, platform::Icon::Exclamation,
                platform::Owner::FileSelectionPage});
    return false;
}

std::string damagedImageText(const std::string& filePath, const ImageFault& fault) {
    // A line of 0 selects the wording for an image that disagrees with its header.
    const std::string where = fault.line > 0 ? "is damaged at line " + std::to_string(fault.line)
                                             : "does not match its header";
    return "The firmware image in the file, \"" + filePath + "\", " + where + ": " + fault.text +
           ".  Please select another file.";
}

}  // namespace kestrova
