#pragma once

// IEEE 488.2 definite-length block argument: '#', one digit d (1-9), d decimal digits giving
// the byte count n, then n bytes of data.

#include <cstddef>
#include <string>
#include <string_view>

#include "proto/DecodeStatus.h"

namespace kestrova::proto::ieee488 {

struct BlockHeader {
    DecodeStatus status = DecodeStatus::needMore;
    std::size_t headerLength = 0;  // '#', the digit and the count digits
    std::size_t dataLength = 0;    // n
};

// Parses the header at the start of text. needMore while the header is incomplete (the data
// itself is not required); invalid for anything but '#' + digit 1-9 + d digits (the
// indefinite form "#0" included); tooLarge when n exceeds maxLength.
BlockHeader parseBlockHeader(std::string_view text, std::size_t maxLength);

// "#" + the number of digits of length + length in decimal: 512 -> "#3512", 0 -> "#10".
std::string formatBlockHeader(std::size_t length);

}  // namespace kestrova::proto::ieee488
