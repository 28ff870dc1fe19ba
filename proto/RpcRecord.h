#pragma once

// ONC RPC record marking over TCP: a record is one or more fragments, each preceded by a
// 4-byte big-endian word whose top bit marks the last fragment and whose lower 31 bits give
// the fragment length.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "proto/DecodeStatus.h"

namespace kestrova::proto::rpc {

inline constexpr uint32_t lastFragmentBit = 0x80000000u;
inline constexpr uint32_t maxFragmentLength = 0x7FFFFFFFu;

std::array<uint8_t, 4> encodeRecordMark(uint32_t length, bool last = true);

// The body with one record mark in front, as a single last fragment.
std::vector<uint8_t> frameRecord(std::span<const uint8_t> body);

struct FragmentHeader {
    bool last = false;
    uint32_t length = 0;
};
FragmentHeader decodeFragmentHeader(std::span<const uint8_t, 4> bytes);

// Joins fragments into whole records without doing I/O. The total size of one record is
// bounded, so a peer cannot make it allocate more than maxRecordSize bytes.
class RecordAssembler {
  public:
    explicit RecordAssembler(std::size_t maxRecordSize) : maxRecordSize_(maxRecordSize) {}

    struct Result {
        DecodeStatus status = DecodeStatus::needMore;
        std::size_t consumed = 0;
    };

    // Takes bytes from input up to the end of the current record. complete: record() holds
    // it (call clear() before the next feed); needMore: all input was used; tooLarge: the
    // record would exceed the bound (the stream cannot be resynchronised).
    Result feed(std::span<const uint8_t> input);

    std::span<const uint8_t> record() const { return record_; }
    void clear();

  private:
    std::size_t maxRecordSize_;
    std::vector<uint8_t> record_;
    std::array<uint8_t, 4> mark_{};
    std::size_t markBytes_ = 0;
    std::size_t fragmentLeft_ = 0;
    bool inFragment_ = false;
    bool lastFragment_ = false;
    bool complete_ = false;
};

}  // namespace kestrova::proto::rpc
