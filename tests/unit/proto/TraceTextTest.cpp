/*
 * Checks the trace text for VISA-style calls. A line begins with a 15-character time of day, the
 * call's duration in milliseconds to three decimals, the call name, the session, an optional
 * resource, and the status in hex with a name when one is known. It also checks how attributes are
 * named and how long data is cut short.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "proto/TraceText.h"

namespace kestrova::proto {
namespace {

TEST(TraceText, LineStartHasTimeDurationCallSessionResourceAndStatus) {
    // The cases show the rules: durations round to three decimals (0.0125 gives 0.013), a negative
    // duration shows as zero, an empty resource drops out with its space, and the status prints
    // all 8 hex digits of its 32-bit pattern (-10000 as 0xFFFFD8F0), with a name only for known
    // codes.
    const struct {
        const char* name;
        double milliseconds;
        const char* call;
        std::uint32_t session;
        std::string resource;
        std::int32_t status;
        std::string expected;  // after the time of day
    } cases[] = {
        {"resource", 5.5204, "viOpen", 2, "TCPIP0::h::INSTR", 0,
         " 5.520ms viOpen s2 TCPIP0::h::INSTR -> 0x00000000 VI_SUCCESS"},
        {"no resource", 0.0, "viClose", 1, "", 0, " 0.000ms viClose s1 -> 0x00000000 VI_SUCCESS"},
        {"rounded up", 0.0125, "viRead", 3, "r", static_cast<std::int32_t>(0xBFFF0015u),
         " 0.013ms viRead s3 r -> 0xBFFF0015 VI_ERROR_TMO"},
        {"long call", 12345.6789, "viWrite", 4294967295u, "r", -10000,
         " 12345.679ms viWrite s4294967295 r -> 0xFFFFD8F0"},
        {"negative clock step", -1.0, "viClear", 2, "r", 0,
         " 0.000ms viClear s2 r -> 0x00000000 VI_SUCCESS"},
    };
    // Hours, minutes, seconds and six fraction digits make exactly 15 characters, so the rest of
    // the line is compared from index 15.
    const std::regex timeOfDay("^[0-2][0-9]:[0-5][0-9]:[0-5][0-9]\\.[0-9]{6}$");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string line =
            traceLineStart(c.milliseconds, c.call, c.session, c.resource, c.status);
        ASSERT_GT(line.size(), 15u);
        EXPECT_TRUE(std::regex_match(line.substr(0, 15), timeOfDay)) << line;
        EXPECT_EQ(line.substr(15), c.expected);
    }
}

TEST(TraceText, AttributesByNameWhereTheTraceKnowsThem) {
    EXPECT_EQ(traceAttribute(0x3FFF001Au, 2000), "VI_ATTR_TMO_VALUE = 2000");
    EXPECT_EQ(traceAttribute(0x3FFF0018u, 10), "VI_ATTR_TERMCHAR = 10");
    // 0x3FFF0019 has no name in the trace, so it is shown by its hex code.
    EXPECT_EQ(traceAttribute(0x3FFF0019u, 1), "attribute 0x3FFF0019 = 1");
}

TEST(TraceText, LongPlainTextIsCutAtTheLimitAndEscapesCount) {
    const std::string text = std::string(150, 'a') + "\"" + std::string(100, 'b');
    const std::string shown =
        traceData(reinterpret_cast<const unsigned char*>(text.data()), text.size());
    // The text is 251 bytes. 200 are shown, with the escaped quote counting as one: 150 'a's, the
    // quote and 49 'b's, which leaves 51 noted as more.
    EXPECT_EQ(shown, "251 bytes \"" + std::string(150, 'a') + "\\\"" + std::string(49, 'b') +
                         "...\" (51 more)");
}

}  // namespace
}  // namespace kestrova::proto
