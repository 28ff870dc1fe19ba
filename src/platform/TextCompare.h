#pragma once

#include <string>
#include <string_view>

namespace kestrova {

// Text comparisons with letter case ignored, for the firmware file's keys and values, the
// update methods, instrument replies and the user's words. Only the ASCII letters A-Z change
// case; every other byte compares by its value (0..255).

// Order of two texts with letter case ignored: negative, 0 or positive. The first differing
// lowered character decides; a text that is a prefix of the other orders first.
int compareIgnoringCase(std::string_view a, std::string_view b);

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return compareIgnoringCase(a, b) == 0;
}

inline bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string toLowerAscii(std::string_view text);

}  // namespace kestrova
