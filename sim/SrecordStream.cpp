/*
 * Checks a Motorola S-record image that arrives in arbitrary text chunks and gathers its header
 * text, record count, lowest data address and data byte count. feed joins pieces of a line held in
 * partial_ and passes each complete line to checkLine. finish checks a last line without a newline
 * and requires an end record. The first failure is recorded with its line number, and every later
 * call returns false.
 */
#include "sim/SrecordStream.h"

#include <array>
#include <cstring>

namespace kestrova::sim {
namespace {

constexpr std::array<int8_t, 256> hexTable() {
    std::array<int8_t, 256> table{};
    // Every byte that is not a hex digit maps to -1.
    for (auto& v : table) v = -1;
    for (int c = '0'; c <= '9'; ++c) table[c] = static_cast<int8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) table[c] = static_cast<int8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) table[c] = static_cast<int8_t>(c - 'a' + 10);
    return table;
}
constexpr auto hexValue = hexTable();

// Address bytes per record type; 0 marks a type that does not exist (S4).
constexpr std::array<int, 10> addressBytes = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

}  // namespace

bool SrecordStream::fail(std::string text) {
    failed_ = true;
    error_ = "line " + std::to_string(lineNumber_) + ": " + std::move(text);
    return false;
}

bool SrecordStream::feed(std::string_view text) {
    if (failed_) return false;
    while (!text.empty()) {
        const void* found = std::memchr(text.data(), '\n', text.size());
        if (!found) {
            if (partial_.size() + text.size() > maxLineLength) {
                // The line is counted here because checkLine, which normally counts it, is never
                // reached, so the error names the right line.
                ++lineNumber_;
                return fail("line longer than " + std::to_string(maxLineLength) + " characters");
            }
            partial_.append(text);
            return true;
        }
        const std::size_t end = static_cast<const char*>(found) - text.data();
        bool ok;
        if (partial_.empty()) {
            // A line that lies wholly inside this chunk is checked in place without copying.
            ok = checkLine(text.substr(0, end));
        } else {
            if (partial_.size() + end > maxLineLength) {
                ++lineNumber_;
                return fail("line longer than " + std::to_string(maxLineLength) + " characters");
            }
            partial_.append(text.substr(0, end));
            ok = checkLine(partial_);
            partial_.clear();
        }
        if (!ok) return false;
        text.remove_prefix(end + 1);
    }
    return true;
}

bool SrecordStream::finish() {
    if (failed_) return false;
    if (!partial_.empty()) {
        const std::string last = std::move(partial_);
        // The moved-from string is cleared so partial_ is surely empty afterwards.
        partial_.clear();
        if (!checkLine(last)) return false;
    }
    if (!ended_) return fail("image has no end record");
    return true;
}

bool SrecordStream::checkLine(std::string_view line) {
    ++lineNumber_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines, CR-only lines included, are counted but otherwise skipped.
    if (line.empty()) return true;
    if (line.size() > maxLineLength) {
        return fail("line longer than " + std::to_string(maxLineLength) + " characters");
    }
    // Once an end record has been seen, any later non-blank line fails.
    if (ended_) return fail("record after the end record");
    if (line.size() < 4 || line[0] != 'S' || line[1] < '0' || line[1] > '9') {
        return fail("not an S-record");
    }
    const int type = line[1] - '0';
    const int addressLength = addressBytes[type];
    if (addressLength == 0) return fail("unknown record type S" + std::string(1, line[1]));
    const std::string_view hex = line.substr(2);
    if (hex.size() % 2 != 0) return fail("odd number of hex digits");
    std::array<uint8_t, 256> bytes;  // only the first count are used: no need to clear it
    const std::size_t count = hex.size() / 2;
    if (count > bytes.size()) return fail("record too long");
    // One pass decodes the digits and sums the bytes; a bad digit (-1 in the table) sets the
    // sign bit of `bad`, tested once after the loop instead of twice per byte.
    int bad = 0;
    unsigned sum = 0;
    const auto* digits = reinterpret_cast<const uint8_t*>(hex.data());
    for (std::size_t i = 0; i < count; ++i) {
        const int high = hexValue[digits[2 * i]];
        const int low = hexValue[digits[2 * i + 1]];
        bad |= high | low;
        bytes[i] = static_cast<uint8_t>(high << 4 | low);
        sum += bytes[i];
    }
    if (bad < 0) return fail("bad hex digit");
    // The first byte counts the address, data and checksum bytes. For "S1030000FC", the bytes are
    // 03 00 00 FC, count is 4, and 3 equals count - 1.
    if (bytes[0] != count - 1) return fail("byte count does not match the record length");
    // Ensures room for the address and checksum, so dataLength below cannot go negative.
    if (static_cast<int>(bytes[0]) < addressLength + 1) return fail("record too short");
    sum -= bytes[count - 1];  // the checksum covers every byte but itself
    // In the example, the sum of 03 00 00 is 3, and the low byte of ~3 is FC, which matches.
    if (static_cast<uint8_t>(~sum) != bytes[count - 1]) return fail("record checksum is wrong");

    // In the example, dataLength is 4 - 2 - 2 = 0.
    const std::size_t dataLength = count - 2 - static_cast<std::size_t>(addressLength);
    const uint8_t* data = bytes.data() + 1 + addressLength;
    ++records_;
    if (type == 0) {
        // Only the first header record's text is kept.
        if (!headerText_) headerText_ = std::string(data, data + dataLength);
    } else if (type >= 1 && type <= 3) {
        uint32_t address = 0;
        for (int i = 0; i < addressLength; ++i) address = address << 8 | bytes[1 + i];
        // Addresses are big-endian; the smallest start address over all data records is kept.
        if (!lowestAddress_ || address < *lowestAddress_) lowestAddress_ = address;
        dataBytes_ += dataLength;
    } else if (type >= 7) {
        // Types 7 to 9 end the image. Types 5 and 6 are counted in records_ but otherwise ignored.
        ended_ = true;
    }
    return true;
}

}  // namespace kestrova::sim
