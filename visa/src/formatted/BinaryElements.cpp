/*
 * Gives the byte size of one binary element for a size modifier, and copies arrays of such
 * elements between host and wire byte order. Each element's bytes are reversed only when the
 * wanted order differs from the machine's own order.
 */
#include "formatted/BinaryElements.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace vantrelvisa::formatted {
namespace {

void copyOrdered(const uint8_t* from, uint8_t* to, size_t count, size_t elementSize,
                 bool littleEndian) {
    // Single bytes never swap. For example, a 4-byte 0x01020304 sent big-endian from a
    // little-endian host goes out as the bytes 01 02 03 04.
    const bool swap =
        elementSize > 1 && littleEndian != (std::endian::native == std::endian::little);
    if (!swap) {
        std::memcpy(to, from, count * elementSize);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        std::reverse_copy(from + i * elementSize, from + (i + 1) * elementSize,
                          to + i * elementSize);
    }
}

}  // namespace

size_t binaryElementSize(Size size) {
    switch (size) {
        case Size::none:
            return 1;
        case Size::h:
            return 2;
        case Size::l:
        case Size::z:
            return 4;
        case Size::ll:
        case Size::L:
        case Size::Z:
            return 8;
        case Size::hh:
            // Size::hh gives 0, as does any value outside the enumeration.
            return 0;
    }
    return 0;
}

void hostToWire(const uint8_t* host, uint8_t* wire, size_t count, size_t elementSize,
                bool littleEndian) {
    copyOrdered(host, wire, count, elementSize, littleEndian);
}

// Reversing bytes undoes itself, so the same copy serves both directions.
void wireToHost(const uint8_t* wire, uint8_t* host, size_t count, size_t elementSize,
                bool littleEndian) {
    copyOrdered(wire, host, count, elementSize, littleEndian);
}

}  // namespace vantrelvisa::formatted
