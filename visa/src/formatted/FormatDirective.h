#pragma once

#include <bitset>
#include <cstddef>
#include <string>

#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa::formatted {

// Where a count (field width, precision or array size) comes from.
enum class Count {
    none,      // not given
    literal,   // digits in the format
    argument,  // '*' when formatting: the next argument, an int
    pointer,   // '#' when scanning: the next argument points to an int, in and out
};

// Size modifier of a conversion.
enum class Size { none, hh, h, l, ll, L, z, Z };

// One conversion directive: "%[flags][width][.precision][,array][size]conversion".
// Flags are the C ones ("-+ #0"), '*' (scanning: assign nothing) and the byte order of
// binary data, "!ob" (big-endian, the default) or "!ol" (little-endian).
struct FormatDirective {
    std::string cFlags;  // the C flags, in the order written
    bool suppress = false;
    bool littleEndian = false;
    Count width = Count::none;
    size_t widthValue = 0;
    Count precision = Count::none;
    size_t precisionValue = 0;
    Count array = Count::none;
    size_t arrayValue = 0;
    Size size = Size::none;
    char conversion = 0;
    // %[...]: the bytes the set accepts.
    std::bitset<256> set;
};

// Parses the directive that starts after a '%' at `format`; on success `format` points
// past the conversion character. VI_ERROR_INV_FMT for anything malformed.
ViStatus parseFormatDirective(const char*& format, bool scanning, FormatDirective& directive);

// A backslash sequence of the format string: \n \r \t \" \\ and \ followed by one to three
// octal digits. `format` points after the backslash and moves past the sequence; an unknown
// sequence stands for the backslash itself.
char parseEscape(const char*& format);

}  // namespace vantrelvisa::formatted
