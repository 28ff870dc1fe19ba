/*
 * Checks parseHeaderLine, which reads a line of the form percent, key word, equals, value and says
 * whether it was accepted. Each table case starts with an empty key and a value of "unchanged", so
 * the expectations show what the call wrote. The key is set as soon as a key word is read, even
 * when the line is then refused. The value changes only when the line is accepted. A separate test
 * shows that the key passed in changes how the line is split.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "firmware/HeaderLine.h"

namespace kestrova {
namespace {

struct LineCase {
    const char* name;
    std::string line;
    bool accepted;
    std::string key;    // key after the call (starts empty)
    std::string value;  // value after the call (starts "unchanged")
};
void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class ParseHeaderLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParseHeaderLine, ReadsKeyAndValue) {
    const LineCase& c = GetParam();
    std::string key;
    std::string value = "unchanged";
    EXPECT_EQ(parseHeaderLine(c.line, key, value), c.accepted);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(value, c.value);
}

// One more character, as in the too_long case, makes 255 and the line is refused before any token
// is read, so even the key stays empty.
const std::string kMaxLine = "%model=" + std::string(247, 'v');  // 254 characters

// After updatedescription the value runs on over spaces, keeping inner and trailing ones, but
// stops at a tab or percent. Any other value stops at its first blank. Text after the value is
// ignored. A value that is itself a key word, in any case, refuses the line.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseHeaderLine,
    ::testing::Values(
        LineCase{"plain", "%model=VX2040\n", true, "model", "VX2040"},
        LineCase{"case_is_kept", "%MODEL=vx2040", true, "MODEL", "vx2040"},
        LineCase{"blanks_between_tokens", "  %\tmodel = VX2040 \n", true, "model", "VX2040"},
        LineCase{"rest_of_line_ignored", "%imagerev=A.02.00 beta % = x", true, "imagerev",
                 "A.02.00"},
        LineCase{"value_ends_at_percent", "%model=VX%2040", true, "model", "VX"},
        LineCase{"description_keeps_inner_and_trailing_spaces",
                 "%updatedescription=  Fast  update  \n", true, "updatedescription",
                 "Fast  update  "},
        LineCase{"description_any_case", "%UpdateDescription=a b", true, "UpdateDescription",
                 "a b"},
        LineCase{"description_ends_at_tab", "%updatedescription=a b\tc", true, "updatedescription",
                 "a b"},
        LineCase{"description_ends_at_percent", "%updatedescription=50% more", true,
                 "updatedescription", "50"},
        LineCase{"description_that_is_not_a_key", "%updatedescription=Model X", true,
                 "updatedescription", "Model X"},
        LineCase{"carriage_return_stays_in_value", "%model=VX\r\n", true, "model", "VX\r"},
        LineCase{"comma_list_is_one_word", "%revsnotsupported=<A.01,B-C,,>D", true,
                 "revsnotsupported", "<A.01,B-C,,>D"},
        LineCase{"longest_line", kMaxLine, true, "model", kMaxLine.substr(7)},
        LineCase{"value_is_a_key", "%model=model", false, "model", "unchanged"},
        LineCase{"value_is_a_key_in_capitals", "%model=IMAGEREV", false, "model", "unchanged"},
        LineCase{"description_value_is_a_key", "%updatedescription=Model", false,
                 "updatedescription", "unchanged"},
        LineCase{"no_value", "%model=\n", false, "model", "unchanged"},
        LineCase{"no_equals", "%model VX", false, "model", "unchanged"},
        LineCase{"double_equals", "%model==VX", false, "model", "unchanged"},
        LineCase{"unknown_key", "%modell=VX", false, "", "unchanged"},
        LineCase{"no_percent", "model=VX", false, "", "unchanged"},
        LineCase{"double_percent", "%%model=VX", false, "", "unchanged"},
        LineCase{"no_key", "%=VX", false, "", "unchanged"},
        LineCase{"byte_ff_in_key",
                 "%mo\xff"
                 "del=VX",
                 false, "", "unchanged"},
        LineCase{"byte_ff_before_value", "%model=\xffVX", false, "model", "unchanged"},
        LineCase{"byte_ff_inside_value",
                 "%model=VX\xff"
                 "2040",
                 true, "model", "VX"},
        LineCase{"nul_inside_value",
                 std::string("%model=VX\0"
                             "2040",
                             14),
                 true, "model", "VX"},
        LineCase{"bom_before_percent", "\xef\xbb\xbf%headerlength=10", false, "", "unchanged"},
        LineCase{"too_long", kMaxLine + "v", false, "", "unchanged"},
        LineCase{"empty", "", false, "", "unchanged"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ParseHeaderLineKeyOnEntry, DescriptionKeyOnEntryLetsTheKeyWordRunOn) {
    // The blanks rule is taken from the key as it stands before each token, so a key left
    // from an earlier line changes how the next line is split. The reader empties it.
    std::string key = "updatedescription";
    std::string value;
    // With the description key on entry, "model name" is read as one word that is not a key, so
    // the line is refused and the key is left as it was.
    EXPECT_FALSE(parseHeaderLine("%model name=VX", key, value));
    EXPECT_EQ(key, "updatedescription");
    key.clear();
    // With an empty key the word stops at the space and "model" becomes the key. The line is then
    // refused because "name" is not an equals sign.
    EXPECT_FALSE(parseHeaderLine("%model name=VX", key, value));
    EXPECT_EQ(key, "model");
}

}  // namespace
}  // namespace kestrova
