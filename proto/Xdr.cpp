/*
 * Implements XDR writing into a growing byte vector and bounds-checked reading from a borrowed
 * span, with every item taking a multiple of four big-endian bytes.
 */
#include "proto/Xdr.h"

#include "proto/ByteOrder.h"

namespace kestrova::proto::xdr {

void Writer::putUint32(uint32_t value) {
    uint8_t word[4];
    storeBig32(word, value);
    out_.insert(out_.end(), word, word + 4);
}

void Writer::putOpaque(std::span<const uint8_t> data) {
    putUint32(static_cast<uint32_t>(data.size()));
    out_.insert(out_.end(), data.begin(), data.end());
    // Zero padding to the next multiple of four: 5 data bytes are followed by 3 zeros, 8 by none.
    out_.insert(out_.end(), padded(data.size()) - data.size(), 0);
}

void Writer::putString(std::string_view text) {
    putOpaque(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

bool Reader::getUint32(uint32_t& value) {
    // Checked before reading, so a short buffer leaves position_ unchanged.
    if (remaining() < 4) return false;
    value = loadBig32(bytes_.data() + position_);
    position_ += 4;
    return true;
}

bool Reader::getInt32(int32_t& value) {
    uint32_t word = 0;
    if (!getUint32(word)) return false;
    value = static_cast<int32_t>(word);
    return true;
}

bool Reader::getBool(bool& value) {
    uint32_t word = 0;
    if (!getUint32(word)) return false;
    value = word != 0;
    return true;
}

bool Reader::getOpaque(std::span<const uint8_t>& data, uint32_t maxLength) {
    if (remaining() < 4) return false;
    const uint32_t length = loadBig32(bytes_.data() + position_);
    // remaining() is at least 4 here, so the subtraction cannot wrap; a 5-byte item needs 8 bytes
    // after its length word.
    if (length > maxLength || padded(length) > remaining() - 4) return false;
    // A view into the borrowed buffer, not a copy; position_ then moves past the padding too.
    data = bytes_.subspan(position_ + 4, length);
    position_ += 4 + padded(length);
    return true;
}

bool Reader::getString(std::string& text, uint32_t maxLength) {
    std::span<const uint8_t> data;
    if (!getOpaque(data, maxLength)) return false;
    text.assign(data.begin(), data.end());
    return true;
}

bool Reader::skip(std::size_t bytes) {
    if (bytes > remaining()) return false;
    position_ += bytes;
    return true;
}

}  // namespace kestrova::proto::xdr
