/*
 * Checks traceData, which prints a byte count and the bytes as an escaped string, and traceStatus,
 * which prints a status as eight hex digits followed by its name when the name is known.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/VisaTraceLine.h"

namespace kestrova::cli {
namespace {

// Passes the string's bytes unchanged; limit caps how many are shown before the rest is counted.
std::string shown(const std::string& data, std::size_t limit = 200) {
    return traceData(reinterpret_cast<const unsigned char*>(data.data()), data.size(), limit);
}

TEST(VisaTraceLine, BytesArePrintableAndBlocksKeepOnlyTheirHeaderAndSize) {
    const std::string block(4096, '\x55');
    // In the block case, #44096 is '#', a digit count of 4 and the length 4096, so those bytes
    // become one placeholder. The total of 4126 is the 23-byte command text, the 6-byte header,
    // the 4096 bytes and the line feed. In #210abc only 3 of the 10 announced bytes follow.
    const struct {
        const char* name;
        std::string data;
        std::size_t limit;
        std::string expected;
    } cases[] = {
        {"query", "*idn?\n", 200, "6 bytes \"*idn?\\n\""},
        {"one byte", "\n", 200, "1 byte \"\\n\""},
        {"nothing", "", 200, "0 bytes \"\""},
        {"escapes", std::string("a\"b\\c\r\t\x01\xff", 9), 200,
         "9 bytes \"a\\\"b\\\\c\\r\\t\\x01\\xFF\""},
        {"block argument", ":diag:update:block? 1, #44096" + block + "\n", 200,
         "4126 bytes \":diag:update:block? 1, #44096<block of 4096 bytes>\\n\""},
        {"block cut short", "#210abc", 200, "7 bytes \"#210<block of 10 bytes, 3 here>\""},
        {"no block after #", "#Q1", 200, "3 bytes \"#Q1\""},
        {"long text", std::string(10, 'x'), 4, "10 bytes \"xxxx...\" (6 more)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(c.data, c.limit), c.expected);
    }
}

TEST(VisaTraceLine, StatusesShowTheirCodeAndKnownNames) {
    EXPECT_EQ(traceStatus(0), "0x00000000 VI_SUCCESS");
    EXPECT_EQ(traceStatus(static_cast<std::int32_t>(0xBFFF0015u)), "0xBFFF0015 VI_ERROR_TMO");
    EXPECT_EQ(traceStatus(static_cast<std::int32_t>(0xBFFF0012u)),
              "0xBFFF0012 VI_ERROR_INV_RSRC_NAME");
    // -10000 prints as its 32-bit two's complement and, having no known name, with nothing after
    // it.
    EXPECT_EQ(traceStatus(-10000), "0xFFFFD8F0");
}

}  // namespace
}  // namespace kestrova::cli
