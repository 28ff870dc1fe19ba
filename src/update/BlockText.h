#pragma once

#include <cstdint>
#include <new>
#include <string>

namespace kestrova {

// Reserves room for a block up front so that sending never reallocates; false when the
// memory is not available.
inline bool reserveBlock(std::string& block, std::int64_t blockSize, std::int64_t imageChars) {
    const std::int64_t wanted = std::min(blockSize, imageChars) + 100;
    try {
        block.reserve(static_cast<std::size_t>(std::max<std::int64_t>(wanted, 100)));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

inline std::int32_t clampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(std::min<std::int64_t>(value, INT32_MAX));
}

}  // namespace kestrova
