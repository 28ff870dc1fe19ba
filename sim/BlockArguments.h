#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::sim {

// The arguments of a block command: decimal numbers separated by commas, then one
// definite-length block, then nothing but the message terminator.
//   "3, 12, #44096<4096 bytes>\n"  -> numbers {3, 12}, data of 4096 bytes
struct BlockArguments {
    bool ok = false;
    std::string error;  // why the arguments were refused, when !ok
    std::vector<int64_t> numbers;
    std::size_t declaredLength = 0;  // set once the block header parsed
    std::size_t receivedLength = 0;  // bytes after the block header, terminator excluded
    std::string_view data;           // a view into the message
};

// maxLength bounds the declared byte count; data longer or shorter than declared, or bytes
// after the block other than blanks, one ';' and one LF or CR LF, are refused.
BlockArguments parseBlockArguments(std::string_view arguments, std::size_t maxLength);

}  // namespace kestrova::sim
