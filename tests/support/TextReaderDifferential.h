#pragma once

// The text rules of TextReader spelled out one byte at a time, and a reading of the same
// bytes through TextReader in chunks of changing sizes mixed with get() and readLine(): the
// two must always agree, whatever the bytes and wherever the chunks end.
#include <cstddef>
#include <cstdint>
#include <string>

#include "firmware/TextReader.h"

namespace kestrova::testing {

// CR LF reads as LF, a lone CR stays, Ctrl-Z ends the text.
inline std::string textByTheRules(const std::string& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\x1a') break;
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
        text.push_back(c);
    }
    return text;
}

// Reads all of bytes through a TextReader. Each step takes its size from the next byte of
// plan (cycling): 0 reads one character with get(), 1 a line of up to 7 characters with
// readLine(), anything else read() of that many characters minus 1. Every step asks for at
// least one character, so a step that gets none has met the end; one more step checks that
// the end stays.
inline std::string textThroughReader(const std::string& bytes, const std::string& plan) {
    TextReader reader;
    if (!reader.openMemory(bytes.data(), bytes.size())) return "<not opened>";
    std::string text;
    std::string line;
    char chunk[256];
    for (std::size_t step = 0, idle = 0; idle < 2; ++step) {
        const auto size = plan.empty() ? 64u : static_cast<std::uint8_t>(plan[step % plan.size()]);
        std::size_t got = 0;
        if (size == 0) {
            const int c = reader.get();
            if (c != TextReader::kEnd) text.push_back(static_cast<char>(c)), got = 1;
        } else if (size == 1) {
            if (reader.readLine(line, 8)) text += line, got = line.size();
        } else {
            got = reader.read(chunk, size - 1u);
            text.append(chunk, got);
        }
        if (got > 0 && idle > 0) return "<text after the end>";
        if (got == 0) ++idle;
        if (step > 2 * bytes.size() + 8) return "<no end>";
    }
    return text;
}

}  // namespace kestrova::testing
