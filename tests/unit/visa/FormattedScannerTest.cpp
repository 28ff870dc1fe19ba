// The scanner alone: a message and a format in, values and the status out.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <string>

#include "formatted/Scanner.h"

using namespace vantrelvisa;
using namespace vantrelvisa::formatted;

namespace {

// Wraps the trailing pointer arguments as FormatArgs so each case can call the scanner
// printf-style; the status returned is scanInput's own.
ViStatus scan(TextSource& source, const char* format, ...) {
    va_list list;
    va_start(list, format);
    FormatArgs args(list);
    va_end(list);
    return scanInput(format, args, source);
}

// Renders each byte as two lowercase hex digits, so binary results compare as text; the bytes
// 0x01, 0x0A give "010a".
std::string hex(const void* data, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        char two[3];
        // The three-char buffer holds the two digits and the NUL that snprintf always writes.
        std::snprintf(two, sizeof two, "%02x", static_cast<const uint8_t*>(data)[i]);
        text += two;
    }
    return text;
}

// Each case scans its input and describes the status and what it stored as one string.
struct ScanCase {
    // Passed to SCOPED_TRACE, so a failing comparison names its case.
    const char* name;
    std::string input;
    // Called with a TextSource built over input; it declares its own targets, scans, and folds
    // status and values into one string through result().
    std::string (*run)(TextSource&);
    std::string expected;
};

// Gives "ok" for VI_SUCCESS and "status N" for anything else, then a space and the values. Failing
// cases pass empty values, so their expected strings end in a trailing space.
std::string result(ViStatus status, const std::string& values) {
    return (status == VI_SUCCESS ? std::string("ok") : "status " + std::to_string(status)) + " " +
           values;
}

const ScanCase kCases[] = {
    {"C conversions", "12, -3.5e1 word z\n",
     [](TextSource& s) {
         int i = 0;
         double d = 0;
         char w[8] = {};
         char c = 0;
         // The literal ',' must match the input. %s stops at the blank before "z", and the blank
         // in the format skips whitespace before %c. The text -3.5e1 becomes -35.
         ViStatus st = scan(s, "%d,%lf%s %c", &i, &d, w, &c);
         return result(st, std::to_string(i) + " " + std::to_string(d) + " " + w + " " + c);
     },
     "ok 12 -35.000000 word z"},
    {"IEEE 488.2 integers: #H, #Q, #B and a dropped fraction", "#H1F #Q17 #B101 1.9E1",
     [](TextSource& s) {
         int a = 0, b = 0, c = 0, d = 0;
         // The prefixes pick a radix. #H1F is hex 31, #Q17 is octal 15 and #B101 is binary 5. The
         // real 1.9E1 is 19 once stored as an int.
         ViStatus st = scan(s, "%d %d %d %d", &a, &b, &c, &d);
         return result(st, std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) +
                               " " + std::to_string(d));
     },
     "ok 31 15 5 19"},
    {"a number too large for its type saturates", "70000 -70000",
     [](TextSource& s) {
         short a = 0, b = 0;
         // %hd stores into a short, so 70000 clamps to 32767 and -70000 to -32768 rather than
         // wrapping.
         ViStatus st = scan(s, "%hd%hd", &a, &b);
         return result(st, std::to_string(a) + " " + std::to_string(b));
     },
     "ok 32767 -32768"},
    {"an array with its room and count behind '#'", "1, 2,3,4\n",
     [](TextSource& s) {
         int values[3] = {};
         int count = 3;
         // ',' makes %d read a comma-separated array, and '#' takes the count pointer first (room
         // 3 going in). The input carries four numbers, so only three are stored and count is set
         // to 3.
         ViStatus st = scan(s, "%,#d", &count, values);
         return result(st, std::to_string(count) + ": " + std::to_string(values[0]) + " " +
                               std::to_string(values[1]) + " " + std::to_string(values[2]));
     },
     "ok 3: 1 2 3"},
    {"an array shorter than its room", "0.5,1.5\n",
     [](TextSource& s) {
         double values[4] = {};
         int count = 4;
         // Only two numbers arrive for a room of four, so count drops from 4 to 2 and values[1]
         // holds the second one.
         ViStatus st = scan(s, "%,#lf", &count, values);
         return result(st, std::to_string(count) + ": " + std::to_string(values[1]));
     },
     "ok 2: 1.500000"},
    {"%t takes the whole message, line feeds included", "AB CD\nEF\n",
     [](TextSource& s) {
         char text[32] = {};
         ViStatus st = scan(s, "%t", text);
         return result(st, "[" + std::string(text) + "]");
     },
     "ok [AB CD\nEF\n]"},
    {"%T stops after the first line feed", "L1\nL2\n",
     [](TextSource& s) {
         char first[8] = {}, second[8] = {};
         // Each %T keeps its line feed, so the second %T starts right after the first one's.
         ViStatus st = scan(s, "%T%T", first, second);
         return result(st, "[" + std::string(first) + "][" + second + "]");
     },
     "ok [L1\n][L2\n]"},
    {"a '#' width is the buffer size, the NUL included, and returns the length", "ABCDEF",
     [](TextSource& s) {
         char text[8] = "xxxxxxx";
         int size = 4;
         // size 4 means three characters plus the NUL, so "ABCDEF" gives "ABC" and size comes back
         // as 3, the length stored.
         ViStatus st = scan(s, "%#s", &size, text);
         return result(st, std::string(text) + " " + std::to_string(size));
     },
     "ok ABC 3"},
    {"scan sets, suppression and literal text", "name,5 7",
     [](TextSource& s) {
         char name[8] = {};
         int n = 0;
         // %[^,] reads up to the comma, which the literal ',' then consumes. %*d reads 5 but takes
         // no argument, so &n goes to the last %d, which reads 7.
         ViStatus st = scan(s, "%[^,],%*d %d", name, &n);
         return result(st, std::string(name) + " " + std::to_string(n));
     },
     "ok name 7"},
    {"text that does not match ends the scan successfully", "B5",
     [](TextSource& s) {
         int n = -1;
         // 'A' does not match 'B', so nothing more is scanned, n keeps -1 and the status is still
         // success.
         ViStatus st = scan(s, "A%d", &n);
         return result(st, std::to_string(n));
     },
     "ok -1"},
    {"a definite-length block of bytes", std::string("#14\x01\x0A\x03\x04\n", 8),
     [](TextSource& s) {
         uint8_t data[10] = {};
         int count = 10;
         // "#14" is '#', one length digit, then the length 4, so four bytes follow. count goes in
         // as the room (10) and comes back as 4. The explicit length 8 covers every byte of the
         // literal.
         ViStatus st = scan(s, "%#b", &count, data);
         return result(st, std::to_string(count) + " " + hex(data, 4));
     },
     "ok 4 010a0304"},
    {"16-bit words, big-endian unless !ol",
     std::string("#14\x01\x02\x03\x04#14\x01\x02\x03\x04", 14),
     [](TextSource& s) {
         uint16_t big[2] = {}, little[2] = {};
         // "%2hb" reads two 16-bit elements from a block. By default the first byte is high, so 01
         // 02 gives 258 and 03 04 gives 772. "!ol" flips the order, so the same bytes give 513 and
         // 1027. Each block is 7 bytes, 14 in all.
         ViStatus st = scan(s, "%2hb%!ol2hb", big, little);
         return result(st, std::to_string(big[0]) + "," + std::to_string(big[1]) + " " +
                               std::to_string(little[0]) + "," + std::to_string(little[1]));
     },
     "ok 258,772 513,1027"},
    {"a block larger than the room: the rest is read and dropped", "#15ABCDEX",
     [](TextSource& s) {
         char data[2] = {};
         int count = 2;
         char after = 0;
         // The header announces five bytes with room for two. AB is stored and count stays 2, but
         // CDE is still consumed, so %c reads 'X' rather than 'C'.
         ViStatus st = scan(s, "%#b%c", &count, data, &after);
         return result(st, std::to_string(count) + " " + std::string(data, 2) + " " + after);
     },
     "ok 2 AB X"},
    {"an indefinite-length block ends at END, its last line feed dropped", "#0AB\nC\n",
     [](TextSource& s) {
         char data[8] = {};
         int count = 8;
         // "#0" has no length, so the block runs to the end of the message. "AB\nC\n" loses only
         // its final line feed, leaving four bytes.
         ViStatus st = scan(s, "%#b", &count, data);
         return result(st, std::to_string(count) + " [" + std::string(data, count) + "]");
     },
     "ok 4 [AB\nC]"},
    {"a double block", std::string("#18\x3F\xF0\0\0\0\0\0\0", 11),
     [](TextSource& s) {
         double value = 0;
         // "%1Zb" asks for one double from a block, and the "#18" header announces its eight
         // bytes. The literal is given length 11 because its bytes include NULs, which would
         // otherwise end the string.
         ViStatus st = scan(s, "%1Zb", &value);
         return result(st, std::to_string(value));
     },
     "ok 1.000000"},
    {"a block that claims more than arrives stores what came", "#9999999999ABC",
     [](TextSource& s) {
         char data[8] = {};
         int count = 8;
         // The first digit 9 says nine length digits follow, claiming 999999999 bytes. Only "ABC"
         // is there, so count becomes 3 and the call still succeeds.
         ViStatus st = scan(s, "%#b", &count, data);
         return result(st, std::to_string(count) + " " + std::string(data, count));
     },
     "ok 3 ABC"},
    {"raw binary elements", "ABCD",
     [](TextSource& s) {
         uint8_t data[3] = {};
         // %y reads raw elements with no block header. Three are asked for, so 'A','B','C' are
         // stored and 'D' stays unread.
         ViStatus st = scan(s, "%3y", data);
         return result(st, hex(data, 3));
     },
     "ok 414243"},
    {"a message that ends early leaves the rest of the format", "5",
     [](TextSource& s) {
         int a = 0, b = -1;
         // The input ends after 5, so ',' finds nothing to match. b keeps -1 and the status is
         // success.
         ViStatus st = scan(s, "%d,%d", &a, &b);
         return result(st, std::to_string(a) + " " + std::to_string(b));
     },
     "ok 5 -1"},
    {"a block without a count", "#10",
     [](TextSource& s) {
         char data[4];
         // Neither '#' nor a number gives %b a count, so the format itself is rejected.
         return result(scan(s, "%b", data), "");
     },
     "status " + std::to_string(VI_ERROR_INV_FMT) + " "},
    {"an unknown conversion", "1", [](TextSource& s) { return result(scan(s, "%k"), ""); },
     "status " + std::to_string(VI_ERROR_INV_FMT) + " "},
    {"an unterminated scan set", "a",
     [](TextSource& s) {
         char text[4];
         // The scan set never reaches a ']', so the format is rejected before any input is stored.
         return result(scan(s, "%[abc", text), "");
     },
     "status " + std::to_string(VI_ERROR_INV_FMT) + " "},
};

// Each case gets a fresh TextSource over its own input, so no case sees what an earlier one left
// unread.
TEST(FormattedScanner, ConversionsTable) {
    for (const ScanCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TextSource source(c.input);
        EXPECT_EQ(c.run(source), c.expected);
    }
}

}  // namespace
