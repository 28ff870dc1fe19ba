#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova::xsgen {

// One Motorola S-record line (without its line end): "S", the type digit, the byte count,
// the address, the data and the checksum, all in upper-case hexadecimal. The address is
// written with 2 bytes for types 0, 1, 5, 9, 3 bytes for 2, 8 and 4 bytes for 3, 7.
// The checksum is the ones' complement of the low byte of the sum of the count, address
// and data bytes.
std::string makeSRecord(int type, std::uint32_t address, const std::uint8_t* data,
                        std::size_t size);

// The number of address bytes of a record type.
int addressBytes(int type);

}  // namespace kestrova::xsgen
