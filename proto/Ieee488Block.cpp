#include "proto/Ieee488Block.h"

namespace kestrova::proto::ieee488 {

BlockHeader parseBlockHeader(std::string_view text, std::size_t maxLength) {
    BlockHeader result;
    if (text.empty()) return result;
    if (text[0] != '#') {
        result.status = DecodeStatus::invalid;
        return result;
    }
    if (text.size() < 2) return result;
    if (text[1] < '1' || text[1] > '9') {
        result.status = DecodeStatus::invalid;
        return result;
    }
    const std::size_t digits = static_cast<std::size_t>(text[1] - '0');
    std::size_t length = 0;
    bool overLimit = false;
    for (std::size_t i = 0; i < digits; ++i) {
        if (2 + i >= text.size()) return result;  // needMore
        const char c = text[2 + i];
        if (c < '0' || c > '9') {
            result.status = DecodeStatus::invalid;
            return result;
        }
        // Nine digits cannot overflow size_t; the bound check keeps the value meaningful.
        length = length * 10 + static_cast<std::size_t>(c - '0');
        if (length > maxLength) overLimit = true;
    }
    result.headerLength = 2 + digits;
    result.dataLength = length;
    result.status = overLimit ? DecodeStatus::tooLarge : DecodeStatus::complete;
    return result;
}

std::string formatBlockHeader(std::size_t length) {
    // "#", one digit giving the count's width, then the count. The header is written into
    // one buffer of known size rather than by chaining string additions, whose temporaries
    // GCC cannot prove apart at -O3.
    const std::string count = std::to_string(length);
    std::string header;
    header.reserve(3 + count.size());
    header.push_back('#');
    header.append(std::to_string(count.size()));
    header.append(count);
    return header;
}

}  // namespace kestrova::proto::ieee488
