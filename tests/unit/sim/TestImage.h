#pragma once

// Builds S-record images like the sample firmware files: an S0 record holding the revision,
// S3 records of 32 data bytes from a start address, an S7 end record, LF line ends.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "proto/Ieee488Block.h"

namespace kestrova::sim::testing {

inline std::string record(char type, const std::vector<uint8_t>& addressAndData) {
    const auto count = static_cast<uint8_t>(addressAndData.size() + 1);
    unsigned sum = count;
    std::string line = "S";
    line += type;
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", count);
    line += hex;
    for (uint8_t b : addressAndData) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
        sum += b;
    }
    std::snprintf(hex, sizeof hex, "%02X", static_cast<uint8_t>(~sum));
    return line + hex + "\n";
}

inline std::string image(std::string_view revision, std::size_t dataBytes,
                         uint32_t address = 0x00100000) {
    std::vector<uint8_t> s0{0, 0};
    s0.insert(s0.end(), revision.begin(), revision.end());
    std::string text = record('0', s0);
    for (std::size_t offset = 0; offset < dataBytes; offset += 32) {
        const uint32_t at = address + static_cast<uint32_t>(offset);
        std::vector<uint8_t> bytes{static_cast<uint8_t>(at >> 24), static_cast<uint8_t>(at >> 16),
                                   static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at)};
        for (std::size_t i = offset; i < offset + 32 && i < dataBytes; ++i) {
            bytes.push_back(static_cast<uint8_t>(i * 7 + 3));
        }
        text += record('3', bytes);
    }
    return text + record('7', {0, 0x10, 0, 0});
}

// Durnel blocks: about fill characters, then on to the end of the line.
inline std::vector<std::string> lineBlocks(const std::string& text, std::size_t fill) {
    std::vector<std::string> blocks;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = std::min(text.size(), at + fill);
        if (end < text.size()) {
            const auto lf = text.find('\n', end == 0 ? 0 : end - 1);
            end = lf == std::string::npos ? text.size() : lf + 1;
        }
        blocks.push_back(text.substr(at, end - at));
        at = end;
    }
    return blocks;
}

// Tarvik blocks: exactly size characters (lines split anywhere), the last one shorter,
// and an empty last block when the text is an exact multiple.
inline std::vector<std::string> fixedBlocks(const std::string& text, std::size_t size) {
    std::vector<std::string> blocks;
    std::size_t at = 0;
    while (true) {
        blocks.push_back(text.substr(at, size));
        if (blocks.back().size() < size) break;
        at += size;
    }
    return blocks;
}

// "#<digits><length>", as the engine writes it.
inline std::string blockHeader(std::size_t length) {
    return proto::ieee488::formatBlockHeader(length);
}

inline std::string durnelBlock(int number, int count, const std::string& data) {
    return ":diag:update:block? " + std::to_string(number) + ", " + std::to_string(count) + ", " +
           blockHeader(data.size()) + data + "\n";
}

inline std::string tarvikBlock(int number, const std::string& data) {
    return ":diag:update:block? " + std::to_string(number) + ", " + blockHeader(data.size()) +
           data + "\n";
}

}  // namespace kestrova::sim::testing
