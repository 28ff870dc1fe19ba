/*
 * Writes a printf-style format with VISA extensions into an OutputSink in a single pass over the
 * format. Runs of plain text go to the sink with one put each. The walk stops at '%', a backslash,
 * a line feed or the end of the string. A directive is parsed, its counts taken from the format or
 * from int arguments in the order width, precision, array count, and its value written via
 * snprintf with a C format rebuilt for that one value, or as binary elements with a block header.
 * produced_ counts the bytes put so far, which %n reports. The first status that is not VI_SUCCESS
 * ends the run; what was already put stays with the sink.
 */
#include "formatted/Printer.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "formatted/BinaryElements.h"
#include "formatted/FormatDirective.h"
#include "proto/Ieee488Block.h"

namespace vantrelvisa::formatted {
namespace {

class Printer {
  public:
    Printer(FormatArgs& args, OutputSink& sink) : args_(args), sink_(sink) {}

    ViStatus run(const char* format) {
        const char* literal = format;
        const char* p = format;
        for (;;) {
            const char c = *p;
            // Ordinary characters are only skipped here; they are put as one run when the walk
            // reaches a special character or the end.
            if (c != 0 && c != '%' && c != '\\' && c != '\n') {
                ++p;
                continue;
            }
            // The pending literal text goes out before the special character is handled, so the
            // output keeps the order of the format.
            ViStatus status = put(literal, static_cast<size_t>(p - literal));
            if (status != VI_SUCCESS) return status;
            if (c == 0) return VI_SUCCESS;
            ++p;
            // A line feed typed in the format puts '\n' and then asks the sink for END.
            if (c == '\n') {
                status = putLineEnd();
            } else if (c == '\\') {
                const char escaped = parseEscape(p);
                // An escape that decodes to a line feed, "\n" or "\12", also ends the message;
                // every other escaped byte is put as it is.
                status = escaped == '\n' ? putLineEnd() : put(&escaped, 1);
            } else if (*p == '%') {
                // "%%" puts one '%' and steps past the second one.
                status = put(p++, 1);
            } else {
                FormatDirective directive;
                status = parseFormatDirective(p, false, directive);
                if (status == VI_SUCCESS) status = convert(directive);
            }
            if (status != VI_SUCCESS) return status;
            literal = p;
        }
    }

  private:
    // An empty put does not reach the sink; produced_ grows by each size passed on, which is what
    // %n reports.
    ViStatus put(const char* data, size_t size) {
        if (size == 0) return VI_SUCCESS;
        produced_ += size;
        return sink_.put(reinterpret_cast<const uint8_t*>(data), size);
    }
    ViStatus put(const std::string& text) { return put(text.data(), text.size()); }
    ViStatus putLineEnd() {
        ViStatus status = put("\n", 1);
        return status == VI_SUCCESS ? sink_.endMessage() : status;
    }

    // A count given in the format or by an int argument; -1 when there is none.
    void resolve(Count kind, size_t literal, long& value) {
        // A '*' count is read as an int, so the caller must pass an int there and not a size_t or
        // a long.
        if (kind == Count::literal) {
            value = static_cast<long>(literal);
        } else if (kind == Count::argument) {
            value = va_arg(args_.list, int);
        } else {
            value = -1;
        }
    }

    ViStatus convert(FormatDirective& directive) {
        // Width and precision arguments come first, then the array count, then the value.
        long width = -1, precision = -1, count = -1;
        resolve(directive.width, directive.widthValue, width);
        const bool binaryData = std::strchr("bBy", directive.conversion) != nullptr;
        // A negative element count for %b, %B or %y has no meaning, so it is refused before the C
        // rule for negative widths below.
        if (binaryData && directive.width == Count::argument && width < 0)
            return VI_ERROR_INV_PARAMETER;
        // As in C, a negative width argument means left-justify: -8 adds the '-' flag and becomes
        // a width of 8.
        if (directive.width == Count::argument && width < 0) {
            // Refused before negating: -INT_MIN does not fit a 32-bit long (Windows).
            if (width < -static_cast<long>(kMaxFieldWidth)) return VI_ERROR_INV_FMT;
            directive.cFlags.push_back('-');
            width = -width;
        }
        resolve(directive.precision, directive.precisionValue, precision);
        resolve(directive.array, directive.arrayValue, count);
        // A negative array count argument is refused; a literal count cannot be negative.
        if (directive.array == Count::argument && count < 0) return VI_ERROR_INV_PARAMETER;
        // The width of a binary conversion is its element count, sent piece by piece; for
        // the others width and precision size the text of one value.
        if (!binaryData && (width > kMaxFieldWidth || precision > kMaxFieldWidth))
            return VI_ERROR_INV_FMT;
        switch (directive.conversion) {
            case 'd':
            case 'i':
            case 'o':
            case 'u':
            case 'x':
            case 'X':
                return integers(directive, width, precision, count);
            case 'f':
            case 'e':
            case 'E':
            case 'g':
            case 'G':
                return reals(directive, width, precision, count);
            case 'c':
            case 's':
                // %c and %s take neither an array size nor a size modifier.
                if (directive.array != Count::none || directive.size != Size::none)
                    return VI_ERROR_INV_FMT;
                return text(directive, width, precision);
            case 'n':
                if (directive.array != Count::none) return VI_ERROR_INV_FMT;
                // %n stores the bytes produced so far; a null pointer is skipped without an error.
                if (int* at = va_arg(args_.list, int*)) *at = static_cast<int>(produced_);
                return VI_SUCCESS;
            case 'b':
            case 'B':
            case 'y':
                // The element count: the field width, else the array size.
                if (directive.width != Count::none && directive.array != Count::none)
                    return VI_ERROR_INV_FMT;
                // If neither count is given, `count` is still -1 and binary() answers
                // VI_ERROR_INV_FMT.
                return binary(directive, directive.width != Count::none ? width : count);
            default:
                return VI_ERROR_INV_FMT;
        }
    }

    // The C conversion for one value: flags, width, precision, `length` and the conversion.
    static std::string cFormat(const FormatDirective& directive, long width, long precision,
                               const char* length) {
        // Appends rather than "literal" + temporary: GCC 12 at -O3 warns falsely on those.
        std::string f = "%";
        // The flags keep their written order, with any '-' added by convert() last: width -5 with
        // 'x' becomes "%-5x".
        f += directive.cFlags;
        if (width >= 0) f += std::to_string(width);
        if (precision >= 0) {
            f += '.';
            f += std::to_string(precision);
        }
        // `length` is the C length modifier for the argument type, such as "l" or "ll".
        f += length;
        f.push_back(directive.conversion);
        return f;
    }

    template <typename T>
    ViStatus putValue(const std::string& cformat, T value) {
        char small[128];
        // snprintf returns the full length it needed, so a result of 128 or more characters, such
        // as "%200d", is formatted again into a buffer of exactly that size.
        int length = std::snprintf(small, sizeof small, cformat.c_str(), value);
        // A negative result means snprintf itself refused the format.
        if (length < 0) return VI_ERROR_INV_FMT;
        if (static_cast<size_t>(length) < sizeof small)
            return put(small, static_cast<size_t>(length));
        std::string big(static_cast<size_t>(length) + 1, '\0');
        std::snprintf(big.data(), big.size(), cformat.c_str(), value);
        return put(big.data(), static_cast<size_t>(length));
    }

    // `count` values of type T from the array at the next argument, separated by commas.
    template <typename T, typename Shown = T>
    ViStatus putArray(const std::string& cformat, long count) {
        // The array pointer is the argument after any counts. A null pointer is allowed only when
        // nothing is to be read from it.
        const T* values = va_arg(args_.list, const T*);
        if (!values && count > 0) return VI_ERROR_INV_PARAMETER;
        for (long i = 0; i < count; ++i) {
            if (i > 0) {
                ViStatus status = put(",", 1);
                if (status != VI_SUCCESS) return status;
            }
            // Each element is widened to `Shown` because snprintf takes variadic values after
            // promotion: a short is passed as an int, with "h" in the format.
            ViStatus status = putValue(cformat, static_cast<Shown>(values[i]));
            if (status != VI_SUCCESS) return status;
        }
        return VI_SUCCESS;
    }

    ViStatus integers(const FormatDirective& directive, long width, long precision, long count) {
        const bool isSigned = directive.conversion == 'd' || directive.conversion == 'i';
        const bool array = directive.array != Count::none;
        switch (directive.size) {
            case Size::none:
            case Size::hh:
            case Size::h: {
                // hh and h single values arrive promoted to int or unsigned and are read that way;
                // the length in the format narrows them again when printed.
                const char* length = directive.size == Size::hh  ? "hh"
                                     : directive.size == Size::h ? "h"
                                                                 : "";
                const std::string f = cFormat(directive, width, precision, length);
                if (!array) {
                    return isSigned ? putValue(f, va_arg(args_.list, int))
                                    : putValue(f, va_arg(args_.list, unsigned));
                }
                if (directive.size == Size::hh) {
                    return isSigned ? putArray<signed char, int>(f, count)
                                    : putArray<unsigned char, unsigned>(f, count);
                }
                if (directive.size == Size::h) {
                    return isSigned ? putArray<short, int>(f, count)
                                    : putArray<unsigned short, unsigned>(f, count);
                }
                return isSigned ? putArray<int>(f, count) : putArray<unsigned>(f, count);
            }
            case Size::l: {
                const std::string f = cFormat(directive, width, precision, "l");
                if (!array) {
                    return isSigned ? putValue(f, va_arg(args_.list, long))
                                    : putValue(f, va_arg(args_.list, unsigned long));
                }
                return isSigned ? putArray<long>(f, count) : putArray<unsigned long>(f, count);
            }
            case Size::ll: {
                const std::string f = cFormat(directive, width, precision, "ll");
                if (!array) {
                    return isSigned ? putValue(f, va_arg(args_.list, long long))
                                    : putValue(f, va_arg(args_.list, unsigned long long));
                }
                return isSigned ? putArray<long long>(f, count)
                                : putArray<unsigned long long>(f, count);
            }
            // L, z and Z are not integer sizes.
            default:
                return VI_ERROR_INV_FMT;
        }
    }

    ViStatus reals(const FormatDirective& directive, long width, long precision, long count) {
        const bool array = directive.array != Count::none;
        // long double is the only real size passed unpromoted, so it alone needs "L" in the C
        // format and its own va_arg type.
        if (directive.size == Size::L) {
            const std::string f = cFormat(directive, width, precision, "L");
            return array ? putArray<long double>(f, count)
                         : putValue(f, va_arg(args_.list, long double));
        }
        if (directive.size != Size::none && directive.size != Size::l) return VI_ERROR_INV_FMT;
        // 'l' is left out of the C format because %f and its relatives already take a double.
        const std::string f = cFormat(directive, width, precision, "");
        // A single float argument is promoted to double, so one va_arg of double serves both no
        // modifier and 'l'.
        if (!array) return putValue(f, va_arg(args_.list, double));
        // Arrays are not promoted: float elements unless 'l' asks for doubles.
        return directive.size == Size::l ? putArray<double>(f, count)
                                         : putArray<float, double>(f, count);
    }

    ViStatus text(const FormatDirective& directive, long width, long precision) {
        const std::string f = cFormat(directive, width, precision, "");
        // A char argument arrives promoted to int.
        if (directive.conversion == 'c') return putValue(f, va_arg(args_.list, int));
        const char* value = va_arg(args_.list, const char*);
        if (!value) return VI_ERROR_INV_PARAMETER;
        // The precision, if any, limits how many characters of the string are written.
        return putValue(f, value);
    }

    ViStatus binary(const FormatDirective& directive, long count) {
        // A modifier with no element size, such as hh or L, makes binaryElementSize return 0, and
        // the directive is refused.
        const size_t elementSize = binaryElementSize(directive.size);
        if (elementSize == 0 || count < 0) return VI_ERROR_INV_FMT;
        const auto* data = va_arg(args_.list, const uint8_t*);
        if (!data && count > 0) return VI_ERROR_INV_PARAMETER;
        // Sizes are in bytes: 10 elements with 'h' are 20 bytes, and the %b header gives 20.
        const size_t bytes = static_cast<size_t>(count) * elementSize;
        ViStatus status = VI_SUCCESS;
        if (directive.conversion == 'b')
            status = put(kestrova::proto::ieee488::formatBlockHeader(bytes));
        // %B opens an indefinite-length block; putLineEnd at the end closes it with a line feed
        // and END.
        if (directive.conversion == 'B') status = put("#0", 2);
        if (status != VI_SUCCESS) return status;
        // Elements are swapped into this stack copy in pieces, so the caller's data is never
        // changed: with 8-byte elements each piece holds 512.
        uint8_t wire[4096];
        const size_t perPiece = sizeof wire / elementSize;
        for (size_t done = 0; done < static_cast<size_t>(count);) {
            const size_t n = std::min(perPiece, static_cast<size_t>(count) - done);
            hostToWire(data + done * elementSize, wire, n, elementSize, directive.littleEndian);
            status = put(reinterpret_cast<const char*>(wire), n * elementSize);
            if (status != VI_SUCCESS) return status;
            done += n;
        }
        return directive.conversion == 'B' ? putLineEnd() : VI_SUCCESS;
    }

    FormatArgs& args_;
    OutputSink& sink_;
    size_t produced_ = 0;
};

}  // namespace

// A null format is refused before any argument is read.
ViStatus formatOutput(const char* format, FormatArgs& args, OutputSink& sink) {
    if (!format) return VI_ERROR_INV_FMT;
    return Printer(args, sink).run(format);
}

}  // namespace vantrelvisa::formatted
