/*
 * Checks the IEEE 488.2 definite-length block header: a '#', one digit saying how many count
 * digits follow, then the count itself. parseBlockHeader reports the header and data lengths and
 * compares the count with a caller's limit. formatBlockHeader writes the header for a given count,
 * and its output parses back.
 */
#include <gtest/gtest.h>

#include "proto/Ieee488Block.h"

namespace ieee488 = kestrova::proto::ieee488;
using kestrova::proto::DecodeStatus;

namespace {

// One parse case. The two lengths are checked only for complete and tooLarge results, and
// maxLength defaults to a million bytes.
struct Case {
    const char* text;
    DecodeStatus status;
    std::size_t headerLength;
    std::size_t dataLength;
    std::size_t maxLength = 1000000;
};

TEST(Ieee488Block, HeaderCases) {
    // In "#3512abc" the 3 says three count digits follow, giving a 5-byte header and 512 data
    // bytes; the data need not be present yet. A "0" digit is refused, and "#9999999999" declares
    // 999999999 bytes, over the default limit.
    const Case cases[] = {
        {"#3512abc", DecodeStatus::complete, 5, 512},
        {"#10", DecodeStatus::complete, 3, 0},
        {"#14data", DecodeStatus::complete, 3, 4},
        {"#9000004096", DecodeStatus::complete, 11, 4096},
        {"", DecodeStatus::needMore, 0, 0},
        {"#", DecodeStatus::needMore, 0, 0},
        {"#4", DecodeStatus::needMore, 0, 0},
        {"#412", DecodeStatus::needMore, 0, 0},
        {"#0abc", DecodeStatus::invalid, 0, 0},  // indefinite length is not accepted
        {"#a12", DecodeStatus::invalid, 0, 0},
        {"#21x", DecodeStatus::invalid, 0, 0},
        {"x#14", DecodeStatus::invalid, 0, 0},
        {"#41001", DecodeStatus::tooLarge, 6, 1001, 1000},
        {"#41000", DecodeStatus::complete, 6, 1000, 1000},
        {"#9999999999", DecodeStatus::tooLarge, 11, 999999999},
    };
    for (const Case& c : cases) {
        const auto header = ieee488::parseBlockHeader(c.text, c.maxLength);
        EXPECT_EQ(header.status, c.status) << c.text;
        // The limit is inclusive: "#41000" passes a limit of 1000 while "#41001" is too large, and
        // a too-large header still reports both lengths.
        if (c.status == DecodeStatus::complete || c.status == DecodeStatus::tooLarge) {
            EXPECT_EQ(header.headerLength, c.headerLength) << c.text;
            EXPECT_EQ(header.dataLength, c.dataLength) << c.text;
        }
    }
}

TEST(Ieee488Block, FormatMatchesTheCountDigits) {
    EXPECT_EQ(ieee488::formatBlockHeader(512), "#3512");
    EXPECT_EQ(ieee488::formatBlockHeader(0), "#10");
    EXPECT_EQ(ieee488::formatBlockHeader(16777216), "#816777216");
    const auto parsed = ieee488::parseBlockHeader(ieee488::formatBlockHeader(123456), 1 << 20);
    EXPECT_EQ(parsed.status, DecodeStatus::complete);
    EXPECT_EQ(parsed.dataLength, 123456u);
}

}  // namespace
