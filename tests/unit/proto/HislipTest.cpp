/*
 * Checks the HiSLIP message codec: encodeMessage writes a 16-byte header ('H','S', message type,
 * control code, a 32-bit parameter and a 64-bit payload length, big-endian) and then the payload.
 * decodeHeader and decodeMessage read from a buffer that may hold a partial message or more than
 * one, and they report needMore, invalid, tooLarge or complete along with the bytes used. The last
 * test covers the helpers that split parameters, encode sizes and advance message ids.
 */
#include <gtest/gtest.h>

#include <string>

#include "proto/Hislip.h"

namespace hislip = kestrova::proto::hislip;
using kestrova::proto::DecodeStatus;

namespace {

// Narrows a list of int literals to bytes, so expected messages can mix numbers and characters.
std::vector<uint8_t> bytes(std::initializer_list<int> list) {
    std::vector<uint8_t> out;
    for (int b : list) out.push_back(static_cast<uint8_t>(b));
    return out;
}

TEST(Hislip, InitializeEncodesAsOnTheWire) {
    const auto message = hislip::encodeMessage(hislip::MessageType::initialize, 0,
                                               hislip::initializeParameter(0x0100, 'X', 'X'),
                                               std::string_view("hislip0"));
    // Bytes 4 to 7 hold the parameter built from 0x0100, 'X' and 'X', and the payload length 7
    // sits in the last of the eight length bytes.
    auto expected = bytes({0x48, 0x53, 0, 0, 1, 0, 0x58, 0x58, 0, 0, 0, 0, 0, 0, 0, 7});
    for (char c : std::string("hislip0")) expected.push_back(static_cast<uint8_t>(c));
    EXPECT_EQ(message, expected);
}

TEST(Hislip, DecodeRoundTripsAndReportsSize) {
    const auto message = hislip::encodeMessage(hislip::MessageType::dataEnd, 1, 0xFFFFFF02,
                                               std::string_view("*idn?\n"));
    std::vector<uint8_t> stream = message;
    stream.push_back('H');  // start of the next message must not be consumed
    const auto decoded = hislip::decodeMessage(stream, 1024);
    ASSERT_EQ(decoded.status, DecodeStatus::complete);
    EXPECT_EQ(decoded.header.messageType(), hislip::MessageType::dataEnd);
    EXPECT_EQ(decoded.header.controlCode, 1);
    EXPECT_EQ(decoded.header.parameter, 0xFFFFFF02u);
    EXPECT_EQ(std::string(decoded.payload.begin(), decoded.payload.end()), "*idn?\n");
    // The size is 16 header bytes plus 6 payload bytes, so a caller can step past exactly one
    // message.
    EXPECT_EQ(decoded.size, message.size());
}

TEST(Hislip, EveryPrefixOfAMessageNeedsMore) {
    const auto message =
        hislip::encodeMessage(hislip::MessageType::data, 0, 7, std::string_view("abcdef"));
    // Every prefix shorter than the full 22 bytes must ask for more instead of failing: the empty
    // one, the header cut short, and the full header with part of the payload.
    for (std::size_t n = 0; n < message.size(); ++n) {
        const auto decoded =
            hislip::decodeMessage(std::span<const uint8_t>(message.data(), n), 1024);
        EXPECT_EQ(decoded.status, DecodeStatus::needMore) << "prefix " << n;
    }
}

TEST(Hislip, BadPrologueIsInvalidAtOnce) {
    // A wrong first byte, or a wrong second byte after 'H', is rejected as soon as it is seen; a
    // lone 'H' could still begin a valid prologue.
    EXPECT_EQ(hislip::decodeHeader(bytes({'X'}), 10).status, DecodeStatus::invalid);
    EXPECT_EQ(hislip::decodeHeader(bytes({'H', 'T'}), 10).status, DecodeStatus::invalid);
    EXPECT_EQ(hislip::decodeHeader(bytes({'H'}), 10).status, DecodeStatus::needMore);
}

TEST(Hislip, PayloadLengthIsBoundedBeforeAnyAllocation) {
    // A length of 2^64-1 must be reported, not trusted.
    auto header =
        bytes({'H', 'S', 6, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
    // The limit is 1 MiB, yet the length read from the header is still reported, so the caller can
    // say how large the refused message was.
    const auto decoded = hislip::decodeMessage(header, 1 << 20);
    EXPECT_EQ(decoded.status, DecodeStatus::tooLarge);
    EXPECT_EQ(decoded.header.payloadLength, ~uint64_t{0});
    // A length of 16 equals the limit in the first check and is one past it in the second, which
    // shows the bound is inclusive.
    header[15] = 16;
    header[8] = header[9] = header[10] = header[11] = header[12] = header[13] = header[14] = 0;
    EXPECT_EQ(hislip::decodeHeader(header, 16).status, DecodeStatus::complete);
    EXPECT_EQ(hislip::decodeHeader(header, 15).status, DecodeStatus::tooLarge);
}

TEST(Hislip, ParameterAndSizeHelpers) {
    // The response parameter holds two 16-bit halves: 0x0100 in the upper half and 0x1234 in the
    // lower.
    const uint32_t p = hislip::initializeResponseParameter(0x0100, 0x1234);
    EXPECT_EQ(hislip::upperHalf(p), 0x0100);
    EXPECT_EQ(hislip::lowerHalf(p), 0x1234);
    uint64_t size = 0;
    const auto payload = hislip::encodeSize(0x0102030405060708ull);
    ASSERT_TRUE(hislip::decodeSize(payload, size));
    EXPECT_EQ(size, 0x0102030405060708ull);
    // Seven bytes are one short of the 8-byte size, so decodeSize refuses them and reports false.
    EXPECT_FALSE(hislip::decodeSize(std::span<const uint8_t>(payload.data(), 7), size));
    // After 0xFFFFFFFE the next id wraps to 0 instead of going past 32 bits.
    EXPECT_EQ(hislip::nextMessageId(0xFFFFFFFE), 0u);
}

}  // namespace
