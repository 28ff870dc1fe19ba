#pragma once

#include <cstddef>
#include <cstdint>

#include "formatted/FormatDirective.h"

namespace vantrelvisa::formatted {

// Element size in bytes of binary data (%b, %B, %y) for a size modifier: bytes by default,
// h 16-bit, l 32-bit, ll and L 64-bit integers, z 32-bit and Z 64-bit floating point.
// 0 for a modifier that binary data does not take.
size_t binaryElementSize(Size size);

// Copies `count` elements of `elementSize` bytes between memory (host order) and the wire,
// swapping bytes where the wire order (big- or little-endian) differs from the host's.
void hostToWire(const uint8_t* host, uint8_t* wire, size_t count, size_t elementSize,
                bool littleEndian);
void wireToHost(const uint8_t* wire, uint8_t* host, size_t count, size_t elementSize,
                bool littleEndian);

}  // namespace vantrelvisa::formatted
