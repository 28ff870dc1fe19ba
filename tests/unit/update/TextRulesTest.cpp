/*
 * decimalValue reads a leading signed decimal after whitespace, gives 0 where none is, and clamps
 * to the int32 limits. fill replaces each "%s" in turn without rescanning inserted text.
 * equalsIgnoringCase compares whole strings.
 */
#include <gtest/gtest.h>

#include "update/TextRules.h"

namespace kestrova::text {
namespace {

TEST(DecimalValueTest, LeadingNumberLikeTheStandardConversion) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"0", 0},
        {"", 0},
        {"ok", 0},
        {"  +12,\"x\"", 12},
        {"-7abc", -7},
        {"\t42\n", 42},
        {"+0,\"No error\"", 0},
        {"99999999999", INT32_MAX},
        {"-99999999999", INT32_MIN},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(decimalValue(input), expected) << input;
    }
}

TEST(TextHelpersTest, FillAndEqualsAnyCase) {
    EXPECT_EQ(fill("model %s, rev %s.", {"VX%s", "A"}), "model VX%s, rev A.");
    EXPECT_TRUE(equalsIgnoringCase("durnelRamBased", "DURNELRAMBASED"));
    EXPECT_FALSE(equalsIgnoringCase("durnel", "durnelx"));
}

}  // namespace
}  // namespace kestrova::text
