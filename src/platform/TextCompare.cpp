/*
 * Compares and lowers text byte by byte, changing only ASCII capitals.
 */
#include "platform/TextCompare.h"

namespace kestrova {
namespace {

unsigned char lowerAscii(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

}  // namespace

int compareIgnoringCase(std::string_view a, std::string_view b) {
    const std::size_t common = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < common; ++i) {
        // The unsigned cast makes bytes above 127 compare as 128..255: "abc" against "ABD" meets
        // 'c' (99) and 'd' (100) and returns -1.
        const int ca = lowerAscii(static_cast<unsigned char>(a[i]));
        const int cb = lowerAscii(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    if (a.size() == b.size()) return 0;
    // Equal up to the shorter length: "ab" orders before "ABC".
    return a.size() < b.size() ? -1 : 1;
}

std::string toLowerAscii(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) c = static_cast<char>(lowerAscii(static_cast<unsigned char>(c)));
    return lowered;
}

}  // namespace kestrova
