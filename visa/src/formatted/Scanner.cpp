/*
 * Reads values from an InputSource under a scanf-style format with VISA extensions; TextSource
 * serves a fixed string as such a source. Scanner walks the format once, skipping white space,
 * matching literal bytes and running each directive. A directive reads its arguments in order:
 * width pointer, array pointer, then the target. A mismatch or a missing value sets stopped_,
 * which ends the walk with the values stored so far and VI_SUCCESS; a bad format or argument
 * returns its error at once; a malformed block header sets status_. consumed_ counts every byte
 * taken, for %n. A negative failure recorded by the source becomes the result even when the walk
 * itself succeeded.
 */
#include "formatted/Scanner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "formatted/BinaryElements.h"
#include "formatted/FormatDirective.h"
#include "proto/Ieee488Block.h"

namespace vantrelvisa::formatted {

size_t TextSource::take(uint8_t* into, size_t max, bool) {
    // At most what is left of the text; 0 once it is used up. The end-of-message flag has no
    // meaning for a fixed string.
    const size_t n = std::min(max, text_.size() - position_);
    std::memcpy(into, text_.data() + position_, n);
    position_ += n;
    return n;
}

namespace {

// Longest number text taken for one value; a longer one stops the scan.
constexpr size_t kLongestNumber = 400;
// No limit: a string conversion without a width stores what it reads, as in C.
constexpr size_t kUnbounded = std::numeric_limits<size_t>::max();

bool isSpace(int c) {
    // The C-locale white-space set, fixed and independent of any locale. A negative peek result is
    // never space, so skipSpace stops where input runs out.
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool isDigitIn(int c, int base) {
    // 'c - '0' < base' limits digits to 0 and 1 for base 2 and to 0 through 7 for base 8; letters
    // count only in base 16.
    if (c >= '0' && c <= '9') return c - '0' < base;
    if (base == 16) return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    return false;
}

template <typename T>
T saturate(long double value) {
    // Clamps to T's range instead of converting out of range: 300 as signed char gives 127, -1 as
    // unsigned gives 0, NaN gives 0.
    if (std::isnan(value)) return 0;
    if (value <= static_cast<long double>(std::numeric_limits<T>::lowest())) {
        return std::numeric_limits<T>::lowest();
    }
    if (value >= static_cast<long double>(std::numeric_limits<T>::max())) {
        return std::numeric_limits<T>::max();
    }
    return static_cast<T>(value);
}

class Scanner {
  public:
    Scanner(FormatArgs& args, InputSource& source) : args_(args), source_(source) {}

    ViStatus run(const char* format) {
        const char* p = format;
        while (*p && !stopped_ && status_ == VI_SUCCESS) {
            char c = *p++;
            // An escape can turn into white space, as "\n" does, and is then handled like typed
            // white space.
            if (c == '\\') c = parseEscape(p);
            // White space in the format skips any run of input white space, including none.
            if (isSpace(static_cast<unsigned char>(c))) {
                skipSpace();
            } else if (c == '%' && *p == '%') {
                ++p;
                // "%%" skips leading blanks and then needs a literal '%' in the input.
                skipSpace();
                match('%');
            } else if (c == '%') {
                FormatDirective directive;
                ViStatus status = parseFormatDirective(p, true, directive);
                if (status != VI_SUCCESS) return status;
                status = convert(directive);
                if (status != VI_SUCCESS) return status;
            } else {
                // Any other byte must equal the next input byte exactly; otherwise the scan stops
                // with what it has.
                match(c);
            }
        }
        // An error from a directive wins over one the source recorded.
        if (status_ != VI_SUCCESS) return status_;
        ViStatus failure = source_.failure();
        return failure < 0 ? failure : VI_SUCCESS;
    }

  private:
    // `throughEnd` lets a caller look past the end of the message.
    int peek(bool throughEnd = false) { return source_.peek(throughEnd); }
    void takeOne() {
        source_.skip();
        ++consumed_;
    }
    void skipSpace() {
        while (isSpace(peek())) takeOne();
    }
    void match(char c) {
        // Compared as unsigned char, so format bytes of 0x80 and above match the same input bytes.
        if (peek() != static_cast<unsigned char>(c)) {
            stopped_ = true;
            return;
        }
        takeOne();
    }

    // Resolves a count: literal, or the int an argument points to (kept for the answer).
    size_t countOf(Count kind, size_t literal, int*& pointer, size_t absent) {
        // A '#' count is read through its pointer, and the pointer is kept so that the converter
        // can write back the count actually stored. A null pointer or a negative value sets
        // VI_ERROR_INV_PARAMETER and gives 0.
        if (kind == Count::literal) return literal;
        if (kind == Count::pointer) {
            pointer = va_arg(args_.list, int*);
            if (!pointer || *pointer < 0) {
                status_ = VI_ERROR_INV_PARAMETER;
                return 0;
            }
            return static_cast<size_t>(*pointer);
        }
        // `absent` is what a missing count means: width 0 (no limit) and array 1 (a single value).
        return absent;
    }

    ViStatus convert(const FormatDirective& directive) {
        int* widthPointer = nullptr;
        int* arrayPointer = nullptr;
        const size_t width = countOf(directive.width, directive.widthValue, widthPointer, 0);
        const size_t array = countOf(directive.array, directive.arrayValue, arrayPointer, 1);
        // Checked once after both counts, so both pointer arguments have already been read.
        if (status_ != VI_SUCCESS) return status_;
        switch (directive.conversion) {
            case 'd':
            case 'i':
            case 'u':
            case 'o':
            case 'x':
            case 'X':
            case 'f':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
                return numbers(directive, width, array, arrayPointer);
            case 'c':
            case 's':
            case '[':
            case 't':
            case 'T':
                if (directive.array != Count::none || directive.size != Size::none)
                    return VI_ERROR_INV_FMT;
                return characters(directive, width, widthPointer);
            case 'n':
                if (!directive.suppress) {
                    // With '*', %n reads no argument at all.
                    if (int* at = va_arg(args_.list, int*)) *at = static_cast<int>(consumed_);
                }
                return VI_SUCCESS;
            case 'b':
            case 'y': {
                // Binary input needs exactly one count: the width or the array size, never both
                // and never neither.
                if (directive.width != Count::none && directive.array != Count::none)
                    return VI_ERROR_INV_FMT;
                if (directive.width == Count::none && directive.array == Count::none)
                    return VI_ERROR_INV_FMT;
                const bool byWidth = directive.width != Count::none;
                return binary(directive, byWidth ? width : array,
                              byWidth ? widthPointer : arrayPointer);
            }
            default:
                return VI_ERROR_INV_FMT;
        }
    }

    // ---- numbers ----

    // The text of one number in `base` (0: a decimal number that may have a fraction and an
    // exponent), at most `limit` bytes; leading blanks are skipped. Integer conversions also
    // take the IEEE 488.2 forms #H, #Q and #B, which set `base`.
    bool numberText(int& base, size_t limit, std::string& text) {
        // more() caps the text at the width and at kLongestNumber, whichever is less.
        skipSpace();
        text.clear();
        auto more = [&] { return text.size() < limit && text.size() < kLongestNumber; };
        auto takeInto = [&] {
            text.push_back(static_cast<char>(peek()));
            takeOne();
        };
        const bool real = base == 0;
        // "#H1F" sets base 16 and gives "1F"; the '#' and the letter are taken but are not put
        // into `text`. This form is only looked for in integer conversions.
        if (!real && peek() == '#') {
            takeOne();
            const int letter = peek();
            base = letter == 'H' || letter == 'h'   ? 16
                   : letter == 'Q' || letter == 'q' ? 8
                   : letter == 'B' || letter == 'b' ? 2
                                                    : 0;
            // An unknown letter, as in "#Z", gives no number.
            if (base == 0) return false;
            takeOne();
            while (more() && isDigitIn(peek(), base)) takeInto();
            return !text.empty();
        }
        if (more() && (peek() == '+' || peek() == '-')) takeInto();
        const size_t signLength = text.size();
        // In "0x1A" the '0' is dropped again when an 'x' follows, leaving "1A". A '0' not followed
        // by 'x' stays as a digit.
        if (base == 16 && more() && peek() == '0') {
            takeInto();
            if (more() && (peek() == 'x' || peek() == 'X')) {
                text.pop_back();  // "0x" is a prefix, not a digit
                takeOne();
            }
        }
        const int digitBase = real || base == 10 ? 10 : base;
        while (more() && isDigitIn(peek(), digitBase)) takeInto();
        // At least one digit must follow any sign; "+" alone is no number.
        bool any = text.size() > signLength;
        // Base-10 integers also take a fraction and an exponent, so "%d" reads "3.7" whole, and
        // store() truncates it to 3.
        if (base == 10 || real) {
            if (more() && peek() == '.') {
                takeInto();
                while (more() && isDigitIn(peek(), 10)) {
                    takeInto();
                    any = true;
                }
            }
            // An exponent is taken only after a digit, so ".e5" stays at ".".
            if (any && more() && (peek() == 'e' || peek() == 'E')) {
                takeInto();
                if (more() && (peek() == '+' || peek() == '-')) takeInto();
                while (more() && isDigitIn(peek(), 10)) takeInto();
            }
        }
        return any;
    }

    template <typename T>
    void storeAt(void* array, size_t index, T value) {
        static_cast<T*>(array)[index] = value;
    }

    // Stores one integer or real into element `index` of `target` by the conversion and size.
    ViStatus store(const FormatDirective& directive, void* target, size_t index,
                   const std::string& text, int base) {
        const bool real = std::strchr("feEgG", directive.conversion) != nullptr;
        if (real) {
            // The text is parsed at the widest real type and then narrowed: no modifier stores a
            // float, 'l' a double and 'L' a long double.
            const long double value = std::strtold(text.c_str(), nullptr);
            switch (directive.size) {
                case Size::none:
                    storeAt(target, index, static_cast<float>(value));
                    return VI_SUCCESS;
                case Size::l:
                    storeAt(target, index, static_cast<double>(value));
                    return VI_SUCCESS;
                case Size::L:
                    storeAt(target, index, value);
                    return VI_SUCCESS;
                default:
                    return VI_ERROR_INV_FMT;
            }
        }
        long double value = 0;
        // A base-10 text with a fraction or an exponent is parsed as a real and truncated toward
        // zero: "-2.9e1" gives -29. In base 16 'e' and 'E' are digits, so the test is limited to
        // base 10.
        if (base == 10 && text.find_first_of(".eE") != std::string::npos) {
            value = std::trunc(std::strtold(text.c_str(), nullptr));
        } else if (!text.empty() && text[0] == '-') {
            value = static_cast<long double>(std::strtoll(text.c_str(), nullptr, base));
        } else {
            value = static_cast<long double>(std::strtoull(text.c_str(), nullptr, base));
        }
        const bool isSigned = directive.conversion == 'd' || directive.conversion == 'i';
        switch (directive.size) {
            case Size::hh:
                isSigned ? storeAt(target, index, saturate<signed char>(value))
                         : storeAt(target, index, saturate<unsigned char>(value));
                return VI_SUCCESS;
            case Size::h:
                isSigned ? storeAt(target, index, saturate<short>(value))
                         : storeAt(target, index, saturate<unsigned short>(value));
                return VI_SUCCESS;
            case Size::none:
                isSigned ? storeAt(target, index, saturate<int>(value))
                         : storeAt(target, index, saturate<unsigned>(value));
                return VI_SUCCESS;
            case Size::l:
                isSigned ? storeAt(target, index, saturate<long>(value))
                         : storeAt(target, index, saturate<unsigned long>(value));
                return VI_SUCCESS;
            case Size::ll:
                isSigned ? storeAt(target, index, saturate<long long>(value))
                         : storeAt(target, index, saturate<unsigned long long>(value));
                return VI_SUCCESS;
            default:
                return VI_ERROR_INV_FMT;
        }
    }

    ViStatus numbers(const FormatDirective& directive, size_t width, size_t room,
                     int* countPointer) {
        const bool real = std::strchr("feEgG", directive.conversion) != nullptr;
        // Reals take no modifier, 'l' or 'L'; integers take every modifier except L, z and Z.
        if (real ? (directive.size != Size::none && directive.size != Size::l &&
                    directive.size != Size::L)
                 : (directive.size == Size::L || directive.size == Size::z ||
                    directive.size == Size::Z)) {
            return VI_ERROR_INV_FMT;
        }
        // `room` is the array size, 1 for a single value. The target is not read when the value is
        // suppressed.
        void* target = directive.suppress ? nullptr : va_arg(args_.list, void*);
        if (!directive.suppress && !target && room > 0) return VI_ERROR_INV_PARAMETER;
        // A width limits the text of each element, not of the whole array.
        const size_t limit = width > 0 ? width : kLongestNumber;
        size_t stored = 0;
        std::string text;
        while (stored < room) {
            // After the first element, blanks and tabs may come before a comma. With no comma the
            // array ends early, which is not a stop: the next directive still runs.
            if (stored > 0) {
                while (peek() == ' ' || peek() == '\t') takeOne();
                if (peek() != ',') break;
                takeOne();
            }
            int base = real                                                           ? 0
                       : directive.conversion == 'o'                                  ? 8
                       : (directive.conversion == 'x' || directive.conversion == 'X') ? 16
                                                                                      : 10;
            // No number where one is needed stops the scan after storing what came before.
            if (!numberText(base, limit, text)) {
                stopped_ = true;
                break;
            }
            if (target) {
                ViStatus status = store(directive, target, stored, text, base);
                if (status != VI_SUCCESS) return status;
            }
            ++stored;
        }
        // A '#' array pointer gets the number of elements actually read.
        if (countPointer) *countPointer = static_cast<int>(stored);
        return VI_SUCCESS;
    }

    // ---- characters and strings ----

    ViStatus characters(const FormatDirective& directive, size_t width, int* widthPointer) {
        const char conversion = directive.conversion;
        char* target = directive.suppress ? nullptr : va_arg(args_.list, char*);
        if (!directive.suppress && !target) return VI_ERROR_INV_PARAMETER;
        // Room for characters: a literal width is the most characters (C); a '#' width is
        // the size of the caller's buffer, the terminating NUL included.
        size_t room = kUnbounded;
        if (directive.width == Count::literal) room = width;
        if (directive.width == Count::pointer)
            room = conversion == 'c' ? width : (width > 0 ? width - 1 : 0);
        // A '#' string width of 0 leaves no room even for the NUL, so nothing is written through
        // the target.
        if (directive.width == Count::pointer && conversion != 'c' && width == 0) target = nullptr;
        size_t stored = 0;
        // Characters beyond `room` are still taken from the input but are neither stored nor
        // counted.
        auto keep = [&](int c) {
            if (target && stored < room) target[stored] = static_cast<char>(c);
            if (stored < room) ++stored;
        };
        if (conversion == 'c') {
            // %c reads one character by default, or exactly `width`, and never adds a NUL.
            const size_t wanted = directive.width == Count::none ? 1 : width;
            while (stored < wanted && peek() >= 0) {
                keep(peek());
                takeOne();
            }
            if (stored < wanted) stopped_ = true;
        } else if (conversion == 's' || conversion == '[') {
            // Only %s skips leading white space; %[ starts at the very next byte.
            if (conversion == 's') skipSpace();
            // A string conversion reads at most its width, as in C.
            size_t taken = 0;
            for (int c = peek(); c >= 0 && taken < room; c = peek(), ++taken) {
                if (conversion == 's' ? isSpace(c) : !directive.set.test(static_cast<unsigned>(c)))
                    break;
                keep(c);
                takeOne();
            }
            // A string conversion that matched no character stops the scan.
            if (taken == 0) stopped_ = true;
        } else {
            // %t reads to the end of the message, %T to a line feed; what does not fit is
            // read and dropped.
            for (int c = peek(); c >= 0; c = peek()) {
                keep(c);
                takeOne();
                if (conversion == 'T' && c == '\n') break;
            }
        }
        // An empty message read by %t still yields an empty string, because the scan did not stop;
        // a %s that matched nothing leaves the target untouched.
        if (target && conversion != 'c' && (stored > 0 || !stopped_)) target[stored] = '\0';
        // The count written back does not include the NUL.
        if (widthPointer) *widthPointer = static_cast<int>(stored);
        return VI_SUCCESS;
    }

    // ---- binary data ----

    // Moves `bytes` bytes (all of them, or until the message ends unless `throughEnd`) into
    // `target`, whole elements only, at most `room` of them; the rest is read and dropped.
    // Returns the bytes read; `elements` the elements stored.
    size_t readElements(uint8_t* target, size_t room, size_t elementSize, bool littleEndian,
                        size_t bytes, bool throughEnd, size_t& elements) {
        // A partial element at the end of one take is moved to the front and completed by the
        // next. With 8-byte elements a take of 4093 bytes stores 511 elements and carries 5 bytes,
        // and the next take asks for at most 4091.
        uint8_t wire[4096];
        size_t carried = 0;  // bytes of a partial element at the start of `wire`
        size_t done = 0;
        elements = 0;
        while (done < bytes) {
            const size_t want = std::min(sizeof wire - carried, bytes - done);
            const size_t got = source_.take(wire + carried, want, throughEnd);
            // A take of 0 means the source has no more; a trailing partial element is then
            // dropped.
            if (got == 0) break;
            done += got;
            consumed_ += got;
            const size_t have = carried + got;
            const size_t whole = have / elementSize;
            // Once `room` elements are stored, the rest is read, counted in `done` and dropped.
            const size_t fit = std::min(whole, room > elements ? room - elements : 0);
            if (target && fit > 0) {
                wireToHost(wire, target + elements * elementSize, fit, elementSize, littleEndian);
            }
            elements += fit;
            carried = have - whole * elementSize;
            std::memmove(wire, wire + whole * elementSize, carried);
        }
        return done;
    }

    ViStatus binary(const FormatDirective& directive, size_t room, int* countPointer) {
        const size_t elementSize = binaryElementSize(directive.size);
        if (elementSize == 0) return VI_ERROR_INV_FMT;
        auto* target = directive.suppress ? nullptr : va_arg(args_.list, uint8_t*);
        if (!directive.suppress && !target && room > 0) return VI_ERROR_INV_PARAMETER;
        size_t elements = 0;
        if (directive.conversion == 'y') {
            // %y reads exactly `room` elements' worth of bytes and does not read past the end of
            // the message; fewer bytes stops the scan.
            const size_t bytes = room * elementSize;
            const size_t got = readElements(target, room, elementSize, directive.littleEndian,
                                            bytes, false, elements);
            if (got < bytes) stopped_ = true;
        } else {
            definiteOrIndefinite(directive, target, room, elementSize, elements);
        }
        // The count pointer gets the elements stored, which can be fewer than were read.
        if (countPointer) *countPointer = static_cast<int>(elements);
        return VI_SUCCESS;
    }

    void definiteOrIndefinite(const FormatDirective& directive, uint8_t* target, size_t room,
                              size_t elementSize, size_t& elements) {
        skipSpace();
        std::string header;
        // No '#' means no block here: the scan stops without an error.
        if (peek() != '#') {
            stopped_ = true;
            return;
        }
        takeOne();
        header.push_back('#');
        // Past the '#' the input claims to be a block: a header that is not one ("#", "#A",
        // "#-5", digits missing) is a failure, not an empty block.
        const int digit = peek();
        if (digit < '0' || digit > '9') {
            malformedBlock();
            return;
        }
        takeOne();
        header.push_back(static_cast<char>(digit));
        // "#0" starts an indefinite-length block.
        if (digit == '0') {
            indefinite(directive, target, room, elementSize, elements);
            return;
        }
        // The first digit gives how many length digits follow: "#3" needs three more. They are
        // read past the end of the message.
        for (int i = 0; i < digit - '0'; ++i) {
            const int c = peek(true);
            if (c < '0' || c > '9') {
                malformedBlock();
                return;
            }
            takeOne();
            header.push_back(static_cast<char>(c));
        }
        // No upper bound is given for the length; readElements and `room` limit what is stored.
        const auto parsed =
            kestrova::proto::ieee488::parseBlockHeader(header, std::numeric_limits<size_t>::max());
        if (parsed.status != kestrova::proto::DecodeStatus::complete) {
            stopped_ = true;
            return;
        }
        // The length is known: the data is read whole even where a termination character
        // inside it ended a read.
        const size_t got = readElements(target, room, elementSize, directive.littleEndian,
                                        parsed.dataLength, true, elements);
        if (got < parsed.dataLength) stopped_ = true;
    }

    void malformedBlock() {
        // Unlike a missing block, a broken header ends the scan with an error that run() returns.
        stopped_ = true;
        // A read that failed on the way keeps its own status.
        status_ = source_.failure() < 0 ? source_.failure() : VI_ERROR_IO;
    }

    // "#0" data up to END; the line feed that ends the message is not data.
    void indefinite(const FormatDirective& directive, uint8_t* target, size_t room,
                    size_t elementSize, size_t& elements) {
        elements = 0;
        // Elements are assembled one byte at a time so that the final line feed can be held
        // back until the message is known to have ended.
        bool heldLineFeed = false;
        // Bytes are gathered here until one element is whole, and a trailing partial element is
        // dropped.
        std::string element;
        auto add = [&](uint8_t byte) {
            element.push_back(static_cast<char>(byte));
            if (element.size() < elementSize) return;
            if (elements < room) {
                if (target) {
                    wireToHost(reinterpret_cast<const uint8_t*>(element.data()),
                               target + elements * elementSize, 1, elementSize,
                               directive.littleEndian);
                }
                ++elements;
            }
            element.clear();
        };
        // Each byte is read up to the end of the message. A line feed is held until a later byte
        // shows it was not the last one, so for "AB\nC\n" the bytes A, B, line feed and C are
        // data.
        for (int c = peek(); c >= 0; c = peek()) {
            takeOne();
            if (heldLineFeed) add('\n');
            heldLineFeed = c == '\n';
            if (!heldLineFeed) add(static_cast<uint8_t>(c));
        }
    }

    FormatArgs& args_;
    InputSource& source_;
    // Bytes taken by every conversion, binary ones included; %n reports this count.
    size_t consumed_ = 0;
    // Set on a mismatch or missing input; it ends the walk and run() still returns VI_SUCCESS.
    bool stopped_ = false;
    ViStatus status_ = VI_SUCCESS;
};

}  // namespace

ViStatus scanInput(const char* format, FormatArgs& args, InputSource& source) {
    // A null format is refused before any argument or input is read.
    if (!format) return VI_ERROR_INV_FMT;
    return Scanner(args, source).run(format);
}

}  // namespace vantrelvisa::formatted
