#pragma once

// XDR encoding: every item is a multiple of four bytes, big-endian; opaque data and strings
// carry a 32-bit length and are padded with zeros to a multiple of four.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::proto::xdr {

inline constexpr std::size_t padded(std::size_t length) {
    return (length + 3) & ~std::size_t{3};
}

class Writer {
  public:
    void putUint32(uint32_t value);
    void putInt32(int32_t value) { putUint32(static_cast<uint32_t>(value)); }
    void putBool(bool value) { putUint32(value ? 1 : 0); }
    void putOpaque(std::span<const uint8_t> data);
    void putString(std::string_view text);
    void reserve(std::size_t bytes) { out_.reserve(out_.size() + bytes); }

    const std::vector<uint8_t>& bytes() const { return out_; }
    std::vector<uint8_t> take() { return std::move(out_); }

  private:
    std::vector<uint8_t> out_;
};

// Reads items from a buffer it does not own. Every getter returns false, and leaves the
// reader where it was, when the buffer ends early or a length exceeds its bound.
class Reader {
  public:
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool getUint32(uint32_t& value);
    bool getInt32(int32_t& value);
    bool getBool(bool& value);  // any nonzero word counts as true
    // A view of variable-length opaque data of at most maxLength bytes (padding skipped).
    bool getOpaque(std::span<const uint8_t>& data, uint32_t maxLength);
    bool getString(std::string& text, uint32_t maxLength);
    bool skip(std::size_t bytes);

    std::size_t remaining() const { return bytes_.size() - position_; }
    std::size_t position() const { return position_; }

  private:
    std::span<const uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace kestrova::proto::xdr
