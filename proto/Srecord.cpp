#include "proto/Srecord.h"

#include <bit>
#include <cstring>

namespace kestrova::proto {
namespace {

constexpr std::array<std::int8_t, 256> hexTable() {
    std::array<std::int8_t, 256> table{};
    for (auto& v : table) v = -1;
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<std::int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<std::int8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<std::int8_t>(c - 'a' + 10);
    return table;
}

// The byte two hexadecimal digits stand for, looked up by the two characters at once (the
// first in the low byte of the index): one load per byte instead of two. -1 when either is
// not a digit. Only the few hundred entries of digit pairs are ever touched, so the table
// costs a handful of cache lines in use. Filled on first use (as a constant expression it
// takes more steps than compilers allow), so that a caller that runs before main finds it
// filled all the same.
std::array<std::int16_t, 65536> pairTable() {
    constexpr auto digit = hexTable();
    std::array<std::int16_t, 65536> table{};
    for (int first = 0; first < 256; ++first) {
        for (int second = 0; second < 256; ++second) {
            const int high = digit[static_cast<std::size_t>(first)];
            const int low = digit[static_cast<std::size_t>(second)];
            table[static_cast<std::size_t>(second << 8 | first)] =
                static_cast<std::int16_t>(high < 0 || low < 0 ? -1 : high << 4 | low);
        }
    }
    return table;
}
const std::array<std::int16_t, 65536>& pairValues() {
    static const std::array<std::int16_t, 65536> table = pairTable();
    return table;
}

// The index of two characters in the pair table: the first in the low byte, which on a
// little-endian machine is a plain 16-bit load.
inline std::uint16_t digitPair(const char* at) {
    if constexpr (std::endian::native == std::endian::little) {
        std::uint16_t pair;
        std::memcpy(&pair, at, sizeof pair);
        return pair;
    } else {
        return static_cast<std::uint16_t>(static_cast<unsigned char>(at[0]) |
                                          static_cast<unsigned char>(at[1]) << 8);
    }
}

// Address bytes per record type; 0 marks the type that does not exist (S4).
constexpr std::array<int, 10> kAddressBytes = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

}  // namespace

int srecordAddressBytes(int type) {
    return type >= 0 && type <= 9 ? kAddressBytes[static_cast<std::size_t>(type)] : 0;
}

SrecordFault decodeSrecord(std::string_view line, Srecord& record) {
    if (line.size() < 4 || line[0] != 'S' || line[1] < '0' || line[1] > '9') {
        return SrecordFault::notARecord;
    }
    const int type = line[1] - '0';
    const int addressBytes = kAddressBytes[static_cast<std::size_t>(type)];
    if (addressBytes == 0) return SrecordFault::unknownType;
    const std::string_view hex = line.substr(2);
    if (hex.size() % 2 != 0) return SrecordFault::oddDigits;
    const std::size_t count = hex.size() / 2;
    if (count > record.bytes.size()) return SrecordFault::tooLong;
    // One pass decodes the digits and sums the bytes; a bad digit (-1 in the table) sets the
    // sign bit of `bad`, tested once after the loop instead of once per byte.
    int bad = 0;
    unsigned sum = 0;
    const char* digits = hex.data();
    const auto& pairValue = pairValues();
    for (std::size_t i = 0; i < count; ++i) {
        const int value = pairValue[digitPair(digits + 2 * i)];
        bad |= value;
        record.bytes[i] = static_cast<std::uint8_t>(value);
        sum += static_cast<std::uint8_t>(value);
    }
    if (bad < 0) return SrecordFault::badDigit;
    if (record.bytes[0] != count - 1) return SrecordFault::countMismatch;
    if (static_cast<int>(record.bytes[0]) < addressBytes + 1) return SrecordFault::tooShort;
    sum -= record.bytes[count - 1];  // the checksum covers every byte but itself
    if (static_cast<std::uint8_t>(~sum) != record.bytes[count - 1]) {
        return SrecordFault::badChecksum;
    }
    record.type = type;
    record.addressBytes = addressBytes;
    record.address = 0;
    for (int i = 0; i < addressBytes; ++i) {
        record.address = record.address << 8 | record.bytes[1 + static_cast<std::size_t>(i)];
    }
    record.dataSize = count - 2 - static_cast<std::size_t>(addressBytes);
    return SrecordFault::none;
}

std::string srecordFaultText(SrecordFault fault, std::string_view line) {
    switch (fault) {
        case SrecordFault::none:
            return "";
        case SrecordFault::notARecord:
            return "not an S-record";
        case SrecordFault::unknownType:
            return "unknown record type S" + std::string(line.substr(1, 1));
        case SrecordFault::oddDigits:
            return "odd number of hex digits";
        case SrecordFault::tooLong:
            return "record too long";
        case SrecordFault::badDigit:
            return "bad hex digit";
        case SrecordFault::countMismatch:
            return "byte count does not match the record length";
        case SrecordFault::tooShort:
            return "record too short";
        case SrecordFault::badChecksum:
            return "record checksum is wrong";
    }
    return "";
}

}  // namespace kestrova::proto
