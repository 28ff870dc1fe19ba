/*
 * Reads and writes 16-, 32- and 64-bit unsigned integers at a byte pointer, most significant byte
 * first, byte by byte, so the pointer needs no alignment.
 */
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrova::proto {

// Network (big-endian) byte order helpers; every wire format here is big-endian.
inline uint16_t loadBig16(const uint8_t* p) {
    return static_cast<uint16_t>((uint16_t{p[0]} << 8) | p[1]);
}

inline uint32_t loadBig32(const uint8_t* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

inline uint64_t loadBig64(const uint8_t* p) {
    // The first four bytes form the high half: bytes 00 00 00 01 00 00 00 02 load as
    // 0x0000000100000002.
    return (uint64_t{loadBig32(p)} << 32) | loadBig32(p + 4);
}

inline void storeBig16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

inline void storeBig32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

inline void storeBig64(uint8_t* p, uint64_t v) {
    // Mirrors loadBig64, so storing a value and then loading it gives the same value back.
    storeBig32(p, static_cast<uint32_t>(v >> 32));
    storeBig32(p + 4, static_cast<uint32_t>(v));
}

}  // namespace kestrova::proto
