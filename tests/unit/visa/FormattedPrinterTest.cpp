// The formatter alone: format strings and arguments in, bytes and END requests out.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include <vector>

#include "formatted/Printer.h"

using namespace vantrelvisa;
using namespace vantrelvisa::formatted;

namespace {

// Bytes as formatted, with "<END>" where the format asked for the END indicator.
class Recorder : public OutputSink {
  public:
    // The bytes are appended with their size, so zeros and 0xFF in binary output are kept exactly.
    ViStatus put(const uint8_t* data, size_t size) override {
        text.append(reinterpret_cast<const char*>(data), size);
        return VI_SUCCESS;
    }
    // The marker puts the END request at its exact position among the bytes, so one string
    // compares both.
    ViStatus endMessage() override {
        text += "<END>";
        return VI_SUCCESS;
    }
    std::string text;
};

// The status and every byte sent before formatting stopped, so partial output before an error can
// be checked.
struct Printed {
    ViStatus status;
    std::string text;
};

// The variadic arguments are wrapped in FormatArgs and formatted into a fresh Recorder. The text
// is returned whatever the status.
Printed print(const char* format, ...) {
    va_list list;
    va_start(list, format);
    FormatArgs args(list);
    va_end(list);
    Recorder recorder;
    ViStatus status = formatOutput(format, args, recorder);
    return {status, recorder.text};
}

// Builds the expected binary output from byte values, so 0x00, 0x0A and 0xFF can appear in
// expectations.
std::string bytes(std::initializer_list<int> values) {
    std::string text;
    for (int v : values) text.push_back(static_cast<char>(v));
    return text;
}

const int kInts[] = {1, -2, 30};
// 0x0102 and 0x0304 make byte order visible: big-endian gives 01 02 03 04, little-endian gives 02
// 01 04 03.
const short kShorts[] = {0x0102, 0x0304};
const float kFloats[] = {0.5f, -1.25f};
const double kDoubles[] = {1.0, 2.5};
const uint8_t kBytes[] = {0x00, 0x0A, 0xFF};

// name labels the row in failures, run formats one case, and status and expected are the exact
// results required.
struct PrintCase {
    const char* name;
    Printed (*run)();
    ViStatus status;
    std::string expected;
};

// A definite block header is '#', one digit giving the length of the count, then the count: three
// bytes give "#13", and no bytes give "#10". "\101" is octal for 'A', an unknown "\q" stays as
// typed, and a typed "\n" sends END just as a real line feed does. "ok %q" shows text before a bad
// conversion is already sent. A width of 65535 is allowed while 65536 is refused, whether it is
// typed or passed as an argument.
const PrintCase kCases[] = {
    {"a line feed of the format sends END after it", [] { return print("*RST\n*CLS\n"); },
     VI_SUCCESS, "*RST\n<END>*CLS\n<END>"},
    {"backslash sequences typed into the format", [] { return print("A\\nB\\t\\101\\\\\\\"\\q"); },
     VI_SUCCESS, "A\n<END>B\tA\\\"\\q"},
    {"a line feed from an argument sends no END", [] { return print("%s", "a\nb"); }, VI_SUCCESS,
     "a\nb"},
    {"C conversions with width, precision and flags",
     [] { return print("%d|%5.2f|%-4s|%c|%#x|%+e|%%", -3, 2.5, "ab", 'z', 255, 1.0); }, VI_SUCCESS,
     "-3| 2.50|ab  |z|0xff|+1.000000e+00|%"},
    {"width and precision from arguments", [] { return print("%*.*f|%*d", 7, 1, 3.14159, -4, 5); },
     VI_SUCCESS, "    3.1|5   "},
    {"an array of ints separated by commas", [] { return print("%,3d", kInts); }, VI_SUCCESS,
     "1,-2,30"},
    {"an array count from an argument, 16-bit elements", [] { return print("%,*hx", 2, kShorts); },
     VI_SUCCESS, "102,304"},
    {"an array of floats unless 'l' asks for doubles",
     [] { return print("%,2.2f;%,2lg", kFloats, kDoubles); }, VI_SUCCESS, "0.50,-1.25;1,2.5"},
    {"a definite-length block of bytes, count in the width", [] { return print("%3b", kBytes); },
     VI_SUCCESS, "#13" + bytes({0x00, 0x0A, 0xFF})},
    {"a block of 16-bit words is big-endian by default", [] { return print("%*hb", 2, kShorts); },
     VI_SUCCESS, "#14" + bytes({1, 2, 3, 4})},
    {"!ol writes little-endian", [] { return print("%!ol*hb", 2, kShorts); }, VI_SUCCESS,
     "#14" + bytes({2, 1, 4, 3})},
    {"doubles as 64-bit IEEE 754", [] { return print("%1Zb", kDoubles); }, VI_SUCCESS,
     "#18" + bytes({0x3F, 0xF0, 0, 0, 0, 0, 0, 0})},
    {"an indefinite-length block ends with LF and END", [] { return print("%,2B", kBytes); },
     VI_SUCCESS, "#0" + bytes({0x00, 0x0A}) + "\n<END>"},
    {"raw binary without a header", [] { return print("%!ol1ly", kInts); }, VI_SUCCESS,
     bytes({1, 0, 0, 0})},
    {"an empty block", [] { return print("%*b", 0, kBytes); }, VI_SUCCESS, "#10"},
    {"%n counts the bytes so far",
     [] {
         // %n stores 3, the number of bytes "abc" put out before it, and the lambda appends it to
         // the text for comparison.
         static int count = 0;
         Printed p = print("abc%n", &count);
         p.text += "=" + std::to_string(count);
         return p;
     },
     VI_SUCCESS, "abc=3"},
    {"a block without a count", [] { return print("%b", kBytes); }, VI_ERROR_INV_FMT, ""},
    {"an unknown conversion", [] { return print("ok %q"); }, VI_ERROR_INV_FMT, "ok "},
    {"a format that ends inside a conversion", [] { return print("%5"); }, VI_ERROR_INV_FMT, ""},
    {"the IEEE 488.2 number forms", [] { return print("%@1d", 5); }, VI_ERROR_NSUP_FMT, ""},
    {"a null string", [] { return print("%s", static_cast<const char*>(nullptr)); },
     VI_ERROR_INV_PARAMETER, ""},
    {"a negative array count", [] { return print("%,*d", -1, kInts); }, VI_ERROR_INV_PARAMETER, ""},
    // Width and precision size the text of one value: beyond the bound nothing is formatted,
    // however the count is given.
    {"the widest field", [] { return print("%65535d", 5); }, VI_SUCCESS,
     std::string(65534, ' ') + "5"},
    {"a precision of two thousand million digits", [] { return print("ok %.2147483646f", 1.0); },
     VI_ERROR_INV_FMT, "ok "},
    {"a width of two thousand million", [] { return print("%2147483646d", 1); }, VI_ERROR_INV_FMT,
     ""},
    {"a width just past the bound", [] { return print("%65536s", "a"); }, VI_ERROR_INV_FMT, ""},
    {"a width past the bound from an argument", [] { return print("%*d", 65536, 1); },
     VI_ERROR_INV_FMT, ""},
    {"a left-justified width past the bound from an argument",
     [] { return print("%*d", -2147483647 - 1, 1); }, VI_ERROR_INV_FMT, ""},
    {"a precision past the bound from an argument", [] { return print("%.*e", 100000, 1.0); },
     VI_ERROR_INV_FMT, ""},
    {"a precision past the bound on an array", [] { return print("%,3.70000d", kInts); },
     VI_ERROR_INV_FMT, ""},
};

TEST(FormattedPrinter, ConversionsTable) {
    for (const PrintCase& c : kCases) {
        // SCOPED_TRACE adds the row's name to any failure, because every row runs inside one test.
        SCOPED_TRACE(c.name);
        Printed p = c.run();
        EXPECT_EQ(p.status, c.status);
        EXPECT_EQ(p.text, c.expected);
    }
}

// Blocks are converted piece by piece; elements must not be split or reordered where one
// piece ends and the next begins.
TEST(FormattedPrinter, LargeLittleEndianBlockCrossesPieces) {
    std::vector<uint32_t> words(3001);
    // For i above 255 the bytes of a word differ: 300 × 0x01010101 = 0x2D2D2D2C, so a byte swapped
    // or split at a piece boundary shows up.
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint32_t>(i * 0x01010101u);
    Printed p = print("%!ol*lb", static_cast<int>(words.size()), words.data());
    ASSERT_EQ(p.status, VI_SUCCESS);
    // 3001 words of 4 bytes make 12004 bytes, a count of five digits, hence "#5" followed by
    // "12004".
    const std::string header = "#512004";
    ASSERT_EQ(p.text.size(), header.size() + words.size() * 4);
    EXPECT_EQ(p.text.substr(0, header.size()), header);
    for (size_t i = 0; i < words.size(); ++i) {
        const auto* at = reinterpret_cast<const uint8_t*>(p.text.data() + header.size() + i * 4);
        // The word is rebuilt with byte 0 lowest. The top byte is widened to uint32_t before the
        // 24-bit shift, so a byte of 0x80 or above cannot overflow a signed int.
        const uint32_t value = at[0] | at[1] << 8 | at[2] << 16 | uint32_t{at[3]} << 24;
        ASSERT_EQ(value, words[i]) << "element " << i;
    }
}

}  // namespace
