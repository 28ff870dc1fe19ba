// Parses arbitrary text as a definite-length block header and checks the result against the
// input: a complete header lies inside the text and re-formats to the same digits.
#include <cstdlib>
#include <string_view>

#include "proto/Ieee488Block.h"

using namespace kestrova::proto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto header = ieee488::parseBlockHeader(text, 1 << 24);
    if (header.status == DecodeStatus::complete) {
        if (header.headerLength > text.size() || header.dataLength > (1u << 24)) abort();
        const std::string_view digits = text.substr(2, header.headerLength - 2);
        // Leading zeros are legal on the wire; without them the header formats back exactly.
        if (digits.front() != '0' &&
            ieee488::formatBlockHeader(header.dataLength) != text.substr(0, header.headerLength)) {
            abort();
        }
    }
    return 0;
}
