/*
 * Holds the trace as the bytes of a std::string. store replaces them with the data of a parsed
 * block argument, block prefixes them with a definite-length header, and ascii lists each byte as
 * an unsigned decimal.
 */
#include "sim/TraceMemory.h"

#include "proto/Ieee488Block.h"
#include "sim/BlockArguments.h"

namespace kestrova::sim {

TraceMemory::TraceMemory() {
    for (int value = 0; value < 256; ++value) data_.push_back(static_cast<char>(value));
}

std::string TraceMemory::store(std::string_view arguments, std::size_t maxLength) {
    const BlockArguments parsed = parseBlockArguments(arguments, maxLength);
    if (!parsed.ok) return parsed.error;
    if (!parsed.numbers.empty()) return "no numbers before the block";
    // Only reached when parsing succeeded with no numbers before the block; a refused store leaves
    // the old contents in place.
    data_.assign(parsed.data);
    return {};
}

std::string TraceMemory::block() const {
    return proto::ieee488::formatBlockHeader(data_.size()) + data_;
}

std::string TraceMemory::ascii() const {
    std::string text;
    for (char byte : data_) {
        if (!text.empty()) text.push_back(',');
        // The cast makes bytes above 127 print as 128 to 255 rather than as negative numbers.
        text += std::to_string(static_cast<unsigned char>(byte));
    }
    return text;
}

}  // namespace kestrova::sim
