/*
 * Tests the text helpers used on instrument replies: leadingInteger parses like atol but clamps to
 * the 32-bit range, withoutAll deletes every occurrence of a piece, and the case helpers change
 * and compare ASCII letters only.
 */
#include <gtest/gtest.h>

#include "io/ReplyText.h"

namespace kestrova::io {
namespace {

// Leading whitespace and one sign are skipped, parsing stops at the first non-digit, hex is not
// read, and anything beyond int32 clamps to its limits.
TEST(ReplyTextTest, LeadingIntegerConvertsLikeAtol) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"", 0},
        {"abc", 0},
        {"42", 42},
        {"  -7,x", -7},
        {"+0,\"No error\"", 0},
        {"-113,\"Undefined header\"", -113},
        {"\t\n12abc", 12},
        {"0x1F", 0},
        {"+", 0},
        {"- 5", 0},
        {"4096\r", 4096},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483648LL},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483648LL},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(leadingInteger(text), value);
    }
}

TEST(ReplyTextTest, WithoutAllRemovesEveryOccurrence) {
    EXPECT_EQ(withoutAll("loader_A.02.00", "loader_"), "A.02.00");
    EXPECT_EQ(withoutAll("loader_vx2040loader_", "loader_"), "vx2040");
    // Removing "loader_" from "loaderloader__x" leaves "loader_x", and that one is removed as
    // well.
    EXPECT_EQ(withoutAll("loaderloader__x", "loader_"), "x");  // joined by a removal
    EXPECT_EQ(withoutAll("\"A.01\"", "\""), "A.01");
    EXPECT_EQ(withoutAll("LOADER_x", "loader_"), "LOADER_x");
    EXPECT_EQ(withoutAll("", "loader_"), "");
}

TEST(ReplyTextTest, CaseHelpersAreAsciiOnly) {
    // \xC4 is outside ASCII, so lowerCase leaves that byte unchanged.
    EXPECT_EQ(lowerCase("VANTREL Vx2040 \xC4"), "vantrel vx2040 \xC4");
    EXPECT_TRUE(equalsIgnoringCase("UpdateImage", "updateimage"));
    EXPECT_FALSE(equalsIgnoringCase("updateimage ", "updateimage"));
    EXPECT_TRUE(startsWith("loader_vx", "loader"));
    EXPECT_FALSE(startsWith("load", "loader"));
}

}  // namespace
}  // namespace kestrova::io
