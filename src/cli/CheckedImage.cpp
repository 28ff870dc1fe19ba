/*
 * Converts a CheckedImage (image character count, longest line, and the file stamp's size,
 * modification time in nanoseconds, device and file number) to six comma-separated decimal numbers
 * and back. Parsing is strict, so only text of exactly that shape round-trips.
 */
#include "cli/CheckedImage.h"

#include <array>
#include <charconv>
#include <string_view>

namespace kestrova::cli {

CheckedImage checkedImageOf(const FirmwareImage& image) {
    return {image.imageChars(), image.longestLine(), image.checkedStamp()};
}

std::string checkedImageText(const CheckedImage& checked) {
    return std::to_string(checked.imageChars) + "," + std::to_string(checked.longestLine) + "," +
           std::to_string(checked.stamp.size) + "," + std::to_string(checked.stamp.modifiedNs) +
           "," + std::to_string(checked.stamp.device) + "," +
           std::to_string(checked.stamp.fileNumber);
}

// The first four numbers are read as signed, the last two as unsigned, and only the two counts
// must be non-negative. "10,80,2048,-5,3,7" parses, while "1,2,3,4,5", a trailing comma, spaces or
// a '+' sign all fail. On failure, checked is left untouched.
bool parseCheckedImage(const std::string& text, CheckedImage& checked) {
    std::array<std::int64_t, 4> counts{};
    std::array<std::uint64_t, 2> identity{};
    std::string_view rest = text;
    const auto next = [&rest](auto& value, bool last) {
        const char* end = rest.data() + rest.size();
        const auto [at, error] = std::from_chars(rest.data(), end, value);
        if (error != std::errc() || at == rest.data()) return false;
        rest.remove_prefix(static_cast<std::size_t>(at - rest.data()));
        // The last number must end the text exactly; anything after it rejects the whole string.
        if (last) return rest.empty();
        if (rest.empty() || rest.front() != ',') return false;
        rest.remove_prefix(1);
        return true;
    };
    for (auto& value : counts) {
        if (!next(value, false)) return false;
    }
    if (!next(identity[0], false) || !next(identity[1], true)) return false;
    if (counts[0] < 0 || counts[1] < 0) return false;
    checked = {counts[0], counts[1], FileStamp{counts[2], counts[3], identity[0], identity[1]}};
    return true;
}

}  // namespace kestrova::cli
