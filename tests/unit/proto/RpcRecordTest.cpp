/*
 * Checks ONC RPC record marking: each fragment begins with a 4-byte big-endian mark whose top bit
 * flags the last fragment and whose other 31 bits give the fragment's length. RecordAssembler
 * accepts bytes in any slices and joins the fragments into one record under a bound on the total.
 * It stops consuming at the end of a record and keeps that record until clear() is called before
 * the next one.
 */
#include <gtest/gtest.h>

#include <string>

#include "proto/RpcRecord.h"

namespace rpc = kestrova::proto::rpc;
using kestrova::proto::DecodeStatus;

namespace {

// Builds one framed fragment: its record mark followed by the body bytes.
std::vector<uint8_t> fragment(const std::string& body, bool last) {
    const auto mark = rpc::encodeRecordMark(static_cast<uint32_t>(body.size()), last);
    std::string framed(mark.begin(), mark.end());
    framed += body;
    return std::vector<uint8_t>(framed.begin(), framed.end());
}

std::string text(std::span<const uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

TEST(RpcRecord, MarkCarriesLastBitAndLength) {
    // By default the fragment is marked last, which sets 0x80 in the first byte; with last false
    // only the length 0x28 remains.
    EXPECT_EQ(rpc::encodeRecordMark(0x40), (std::array<uint8_t, 4>{0x80, 0, 0, 0x40}));
    EXPECT_EQ(rpc::encodeRecordMark(0x28, false), (std::array<uint8_t, 4>{0, 0, 0, 0x28}));
    const auto header = rpc::decodeFragmentHeader(
        std::span<const uint8_t, 4>(rpc::encodeRecordMark(1234).data(), 4));
    EXPECT_TRUE(header.last);
    EXPECT_EQ(header.length, 1234u);
}

TEST(RpcRecord, JoinsFragmentsFedOneByteAtATime) {
    auto stream = fragment("hello ", false);
    const auto tail = fragment("world", true);
    stream.insert(stream.end(), tail.begin(), tail.end());
    const auto next = fragment("next", true);
    stream.insert(stream.end(), next.begin(), next.end());

    rpc::RecordAssembler assembler(64);
    std::vector<std::string> records;
    for (uint8_t byte : stream) {
        const auto result = assembler.feed(std::span<const uint8_t>(&byte, 1));
        // Marks also arrive one byte at a time here, so the assembler must keep a partial mark
        // between calls.
        ASSERT_EQ(result.consumed, 1u);
        if (result.status == DecodeStatus::complete) {
            records.push_back(text(assembler.record()));
            // The record is read before clear() empties the assembler for the next one.
            assembler.clear();
        }
    }
    EXPECT_EQ(records, (std::vector<std::string>{"hello world", "next"}));
}

TEST(RpcRecord, StopsAtTheEndOfARecord) {
    auto stream = fragment("one", true);
    const auto second = fragment("two", true);
    stream.insert(stream.end(), second.begin(), second.end());
    rpc::RecordAssembler assembler(64);
    const auto first = assembler.feed(stream);
    EXPECT_EQ(first.status, DecodeStatus::complete);
    // The 7 bytes are the 4-byte mark plus "one"; the second record's bytes are left for the next
    // feed.
    EXPECT_EQ(first.consumed, 7u);
    EXPECT_EQ(text(assembler.record()), "one");
    assembler.clear();
    const auto rest = assembler.feed(std::span<const uint8_t>(stream).subspan(first.consumed));
    EXPECT_EQ(rest.status, DecodeStatus::complete);
    EXPECT_EQ(text(assembler.record()), "two");
}

TEST(RpcRecord, BoundCoversTheWholeRecordNotOneFragment) {
    rpc::RecordAssembler assembler(8);
    // Five bytes fit under the bound of 8, but the second fragment brings the total to 9, so the
    // whole record is refused.
    EXPECT_EQ(assembler.feed(fragment("12345", false)).status, DecodeStatus::needMore);
    EXPECT_EQ(assembler.feed(fragment("6789", true)).status, DecodeStatus::tooLarge);
    // A mark claiming 2^31-1 bytes is refused before anything is reserved.
    rpc::RecordAssembler huge(1 << 20);
    const std::vector<uint8_t> mark{0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(huge.feed(mark).status, DecodeStatus::tooLarge);
}

TEST(RpcRecord, EmptyLastFragmentCompletesARecord) {
    rpc::RecordAssembler assembler(8);
    auto stream = fragment("ab", false);
    const auto end = fragment("", true);
    stream.insert(stream.end(), end.begin(), end.end());
    const auto result = assembler.feed(stream);
    // A zero-length last fragment carries no data but still ends the record begun by "ab".
    EXPECT_EQ(result.status, DecodeStatus::complete);
    EXPECT_EQ(text(assembler.record()), "ab");
}

}  // namespace
