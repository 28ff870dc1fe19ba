#pragma once

#include <string_view>

namespace vantrelvisa {

// Resource names, their keywords and aliases compare with letter case ignored. Only the ASCII
// letters A-Z change case, whatever locale the host program set; every other byte compares
// by its value.
inline char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

}  // namespace vantrelvisa
