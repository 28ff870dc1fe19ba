/*
 * Turns a type, address and data into one S-record line by gathering the count, address, data and
 * checksum bytes, then writing each byte as two upper-case hex digits.
 */
#include "SRecord.h"

#include <vector>

namespace kestrova::xsgen {
namespace {

void appendHex(std::string& out, std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out.push_back(kDigits[byte >> 4]);
    out.push_back(kDigits[byte & 0x0F]);
}

}  // namespace

int addressBytes(int type) {
    switch (type) {
        case 2:
        case 8:
            return 3;
        case 3:
        case 7:
            return 4;
        default:
            return 2;
    }
}

std::string makeSRecord(int type, std::uint32_t address, const std::uint8_t* data,
                        std::size_t size) {
    const int width = addressBytes(type);
    std::vector<std::uint8_t> bytes;
    // The count covers address, data and checksum: type 3 with 4 data bytes gives 4 + 4 + 1 = 9.
    bytes.push_back(static_cast<std::uint8_t>(width + size + 1));
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<std::uint8_t>(address >> shift));
    }
    bytes.insert(bytes.end(), data, data + size);
    unsigned sum = 0;
    for (std::uint8_t byte : bytes) sum += byte;
    // Only the low byte of the complement is kept: type 1, address 0 and no data sum to 3, giving
    // FC and the line S1030000FC.
    bytes.push_back(static_cast<std::uint8_t>(~sum));

    // Appended rather than "S" + to_string(type), which GCC 12 at -O3 flags (-Wrestrict).
    std::string line = "S";
    line += std::to_string(type);
    for (std::uint8_t byte : bytes) appendHex(line, byte);
    return line;
}

}  // namespace kestrova::xsgen
