/*
 * Turns the text after a '%' into a FormatDirective and decodes backslash escapes, for both
 * formatting and scanning. parseFormatDirective reads the parts in a fixed order: flags, width,
 * precision and array size in either order, a size modifier, the conversion character and, for
 * '[', the character set. Counts go through parseCount and sets through parseSet. The `scanning`
 * flag changes what '*', '#' and '.' mean. The caller's pointer moves only on success; on an error
 * it still points where the directive began.
 */
#include "formatted/FormatDirective.h"

#include <cstring>

namespace vantrelvisa::formatted {
namespace {

// The largest literal count, the largest int; the check runs after every digit, so "2147483648"
// fails at its last digit.
constexpr size_t kLargestLiteral = 0x7FFFFFFF;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Digits, '*' (formatting) or '#' (scanning) for one count.
ViStatus parseCount(const char*& p, bool scanning, Count& kind, size_t& value) {
    // When formatting, '*' means an int argument; when scanning, '#' means a pointer to an int.
    // The other character is not a count here and is left for the caller.
    if (*p == (scanning ? '#' : '*')) {
        kind = scanning ? Count::pointer : Count::argument;
        ++p;
        return VI_SUCCESS;
    }
    // No count at all leaves `kind` and `value` as they were, which is Count::none and 0 after the
    // reset in parseFormatDirective.
    if (!isDigit(*p)) return VI_SUCCESS;
    value = 0;
    while (isDigit(*p)) {
        value = value * 10 + static_cast<size_t>(*p - '0');
        if (value > kLargestLiteral) return VI_ERROR_INV_FMT;
        ++p;
    }
    kind = Count::literal;
    return VI_SUCCESS;
}

// The body of %[...] after the '['; ']' right after '[' or '[^' belongs to the set, and
// "a-z" is a range.
ViStatus parseSet(const char*& p, FormatDirective& directive) {
    bool negate = false;
    if (*p == '^') {
        negate = true;
        ++p;
    }
    std::bitset<256> chosen;
    bool first = true;
    // `first` is true only for the first character of the set, so "[]a]" accepts ']' and 'a' and
    // "[^]]" accepts every byte but ']'.
    for (;; first = false) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == 0) return VI_ERROR_INV_FMT;
        if (c == ']' && !first) break;
        // A '-' makes a range only when a character other than ']' or the end follows it: "[a-]"
        // accepts 'a' and '-'. A reversed range such as "z-a" sets nothing, because the loop
        // starts above its limit.
        if (p[1] == '-' && p[2] != ']' && p[2] != 0) {
            const auto last = static_cast<unsigned char>(p[2]);
            for (unsigned v = c; v <= last; ++v) chosen.set(v);
            p += 3;
        } else {
            chosen.set(c);
            ++p;
        }
    }
    ++p;  // the closing ']'
    // The negation is applied after the whole set is read, so "[^a-c]" accepts the 253 byte values
    // outside a..c.
    directive.set = negate ? ~chosen : chosen;
    return VI_SUCCESS;
}

}  // namespace

ViStatus parseFormatDirective(const char*& format, bool scanning, FormatDirective& directive) {
    // Reset first so that no field of a reused directive carries over.
    directive = FormatDirective{};
    const char* p = format;
    for (;;) {
        // strchr also finds the terminating NUL, so the *p test keeps the end of the string out of
        // the flags.
        if (std::strchr("-+ 0", *p) && *p) {
            directive.cFlags.push_back(*p++);
        } else if (*p == '#' && !scanning) {
            directive.cFlags.push_back(*p++);
        } else if (*p == '*' && scanning) {
            directive.suppress = true;
            ++p;
        } else if (p[0] == '!' && p[1] == 'o' && (p[2] == 'b' || p[2] == 'l')) {
            directive.littleEndian = p[2] == 'l';
            p += 3;
        } else if (*p == '@') {
            // The IEEE 488.2 number forms @1, @2, @3, @H, @Q and @B are not offered.
            return VI_ERROR_NSUP_FMT;
        } else {
            break;
        }
    }
    ViStatus status = parseCount(p, scanning, directive.width, directive.widthValue);
    if (status != VI_SUCCESS) return status;
    // The precision may stand before or after the array size: "%.2,5f" or "%,5.2f".
    for (int round = 0; round < 2; ++round) {
        if (*p == '.' && directive.precision == Count::none) {
            ++p;
            // Scanning takes no precision: "%.2f" in a scan format is VI_ERROR_INV_FMT.
            if (scanning) return VI_ERROR_INV_FMT;
            status = parseCount(p, false, directive.precision, directive.precisionValue);
            if (status != VI_SUCCESS) return status;
            if (directive.precision == Count::none) {
                directive.precision = Count::literal;  // "%.f" is a precision of 0, as in C
                directive.precisionValue = 0;
            }
        }
        if (*p == ',' && directive.array == Count::none) {
            ++p;
            status = parseCount(p, scanning, directive.array, directive.arrayValue);
            if (status != VI_SUCCESS) return status;
            // A ',' with nothing after it, as in "%,d", is malformed.
            if (directive.array == Count::none) return VI_ERROR_INV_FMT;
        }
    }
    // "hh" and "ll" are told from "h" and "l" by looking one character further.
    switch (*p) {
        case 'h':
            directive.size = p[1] == 'h' ? Size::hh : Size::h;
            p += directive.size == Size::hh ? 2 : 1;
            break;
        case 'l':
            directive.size = p[1] == 'l' ? Size::ll : Size::l;
            p += directive.size == Size::ll ? 2 : 1;
            break;
        case 'L':
            directive.size = Size::L;
            ++p;
            break;
        case 'z':
            directive.size = Size::z;
            ++p;
            break;
        case 'Z':
            directive.size = Size::Z;
            ++p;
            break;
        default:
            break;
    }
    directive.conversion = *p;
    // The string ended after the '%' or its modifiers, with no conversion character.
    if (directive.conversion == 0) return VI_ERROR_INV_FMT;
    ++p;
    if (directive.conversion == '[') {
        // A set is only a scanning conversion.
        if (!scanning) return VI_ERROR_INV_FMT;
        status = parseSet(p, directive);
        if (status != VI_SUCCESS) return status;
    }
    format = p;
    return VI_SUCCESS;
}

char parseEscape(const char*& format) {
    const char c = *format;
    switch (c) {
        case 'n':
            ++format;
            return '\n';
        case 'r':
            ++format;
            return '\r';
        case 't':
            ++format;
            return '\t';
        case '"':
        case '\\':
            ++format;
            return c;
        default:
            break;
    }
    if (c >= '0' && c <= '7') {
        unsigned value = 0;
        // One to three octal digits: "\12" gives a line feed, which the printer then treats like
        // "\n"; "\777" is 511, masked to 0xFF.
        for (int i = 0; i < 3 && *format >= '0' && *format <= '7'; ++i) {
            value = value * 8 + static_cast<unsigned>(*format++ - '0');
        }
        return static_cast<char>(value & 0xFF);
    }
    // The pointer does not move, so after "\q" the 'q' is read as ordinary text after the
    // backslash.
    return '\\';
}

}  // namespace vantrelvisa::formatted
