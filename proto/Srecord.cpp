#include "proto/Srecord.h"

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
constexpr auto kHexValue = hexTable();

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
    // sign bit of `bad`, tested once after the loop instead of twice per byte.
    int bad = 0;
    unsigned sum = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const int high = kHexValue[static_cast<std::uint8_t>(hex[2 * i])];
        const int low = kHexValue[static_cast<std::uint8_t>(hex[2 * i + 1])];
        bad |= high | low;
        record.bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
        sum += record.bytes[i];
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
