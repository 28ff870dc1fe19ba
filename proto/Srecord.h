#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrova::proto {

// Longest Motorola S-record line without its line end: "S", the type digit, then the byte
// count and at most 255 counted bytes, two hexadecimal digits each.
inline constexpr std::size_t kSrecordMaxChars = 4 + 2 * 255;

// Why a line is not a well-formed S-record.
enum class SrecordFault {
    none,
    notARecord,     // does not start with "S" and a type digit, or is shorter than 4 characters
    unknownType,    // S4
    oddDigits,      // an odd number of hexadecimal digits after the type
    tooLong,        // more bytes than a record can count
    badDigit,       // a character that is not a hexadecimal digit
    countMismatch,  // the byte count does not match the digits on the line
    tooShort,       // the byte count leaves no room for the address and the checksum
    badChecksum,    // the checksum byte does not match the other bytes
};

// One decoded record. bytes holds the count byte, the address, the data and the checksum.
struct Srecord {
    int type = 0;
    std::uint32_t address = 0;  // the address field; S5 and S6 carry a record count in it
    std::size_t dataSize = 0;
    int addressBytes = 0;
    std::array<std::uint8_t, 256> bytes{};

    const std::uint8_t* data() const { return bytes.data() + 1 + addressBytes; }
};

// Address bytes of a record type (2, 3 or 4), 0 for a type that does not exist.
int srecordAddressBytes(int type);

// Decodes one line (no line end) as an S-record: the type, the hexadecimal digits, the byte
// count against the line and the checksum. Hexadecimal digits may be of either case.
SrecordFault decodeSrecord(std::string_view line, Srecord& record);

// A short text for a fault, in lower case: "record checksum is wrong". For an unknown type
// it names the type the line gives.
std::string srecordFaultText(SrecordFault fault, std::string_view line);

}  // namespace kestrova::proto
