/*
 * Frames ONC RPC records for TCP and reassembles them from a byte stream. Encoding writes one
 * 4-byte mark per fragment. RecordAssembler::feed keeps the partial mark, the bytes left in the
 * current fragment and the growing record across calls, so input may be split anywhere, even
 * inside a mark. Once feed reports complete, it takes no more bytes until clear() resets every
 * field.
 */
#include "proto/RpcRecord.h"

#include <algorithm>
#include <cstring>

#include "proto/ByteOrder.h"

namespace kestrova::proto::rpc {

std::array<uint8_t, 4> encodeRecordMark(uint32_t length, bool last) {
    std::array<uint8_t, 4> out{};
    // The length is cut to its low 31 bits so it never reaches the last-fragment flag: length 12
    // with last set gives 0x8000000C.
    storeBig32(out.data(), (length & maxFragmentLength) | (last ? lastFragmentBit : 0));
    return out;
}

std::vector<uint8_t> frameRecord(std::span<const uint8_t> body) {
    const auto mark = encodeRecordMark(static_cast<uint32_t>(body.size()));
    std::vector<uint8_t> out(4 + body.size());
    std::memcpy(out.data(), mark.data(), 4);
    if (!body.empty()) std::memcpy(out.data() + 4, body.data(), body.size());
    return out;
}

FragmentHeader decodeFragmentHeader(std::span<const uint8_t, 4> bytes) {
    const uint32_t word = loadBig32(bytes.data());
    return {(word & lastFragmentBit) != 0, word & maxFragmentLength};
}

void RecordAssembler::clear() {
    record_.clear();
    markBytes_ = 0;
    fragmentLeft_ = 0;
    inFragment_ = false;
    lastFragment_ = false;
    complete_ = false;
}

RecordAssembler::Result RecordAssembler::feed(std::span<const uint8_t> input) {
    Result result;
    if (complete_) {
        result.status = DecodeStatus::complete;
        return result;
    }
    std::size_t used = 0;
    while (true) {
        if (!inFragment_) {
            while (markBytes_ < 4 && used < input.size()) mark_[markBytes_++] = input[used++];
            if (markBytes_ < 4) break;
            const FragmentHeader fragment = decodeFragmentHeader(mark_);
            markBytes_ = 0;
            // Written as a subtraction so no sum can overflow. It cannot go below zero because
            // record_ never grows past maxRecordSize_. With a bound of 100 and 60 bytes held, a
            // 50-byte fragment is tooLarge.
            if (fragment.length > maxRecordSize_ - record_.size()) {
                result.status = DecodeStatus::tooLarge;
                result.consumed = used;
                return result;
            }
            fragmentLeft_ = fragment.length;
            lastFragment_ = fragment.last;
            inFragment_ = true;
            record_.reserve(record_.size() + fragmentLeft_);
        }
        // A zero-length fragment takes nothing and ends at once, completing the record if it is
        // marked last.
        const std::size_t take = std::min(fragmentLeft_, input.size() - used);
        record_.insert(record_.end(), input.begin() + static_cast<std::ptrdiff_t>(used),
                       input.begin() + static_cast<std::ptrdiff_t>(used + take));
        used += take;
        fragmentLeft_ -= take;
        if (fragmentLeft_ > 0) break;
        inFragment_ = false;
        // Bytes after the last fragment are not consumed, so the caller can feed them again after
        // clear().
        if (lastFragment_) {
            complete_ = true;
            result.status = DecodeStatus::complete;
            break;
        }
    }
    result.consumed = used;
    return result;
}

}  // namespace kestrova::proto::rpc
