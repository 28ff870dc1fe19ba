/*
 * Formats text for trace lines: transferred bytes as a quoted, escaped string, status codes and
 * four attributes with names where known, and the time of day. traceData walks the bytes once. It
 * copies runs of plain printable characters, escapes the rest, and replaces the data of each
 * definite-length block with a size note, so a large block costs one short tag. traceLineStart
 * joins the time, a duration, the call, session, resource and status into one line, appending
 * piece by piece through the small helpers.
 */
#include "proto/TraceText.h"

#include <chrono>
#include <cstdio>

namespace kestrova::proto {
namespace {

// Common control characters, the quote and the backslash get C-style escapes. Other printable
// ASCII goes in as is, and every remaining byte becomes \x with two upper-case hex digits, for
// example \x07 for 7.
void appendEscaped(std::string& out, unsigned char c) {
    switch (c) {
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        default:
            break;
    }
    if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
        return;
    }
    char hex[8];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

// The length of a definite-length block header at data[at] ("#" digit count, then that many
// digits) and the block's size; false when there is none there.
bool blockAt(const unsigned char* data, std::size_t size, std::size_t at, std::size_t& header,
             std::size_t& length) {
    // Needs "#", a digit from 1 to 9, and all of the count digits present. Otherwise there is no
    // block here, even if more bytes would later make one.
    if (at + 2 > size || data[at] != '#' || data[at + 1] < '1' || data[at + 1] > '9') return false;
    const std::size_t digits = data[at + 1] - '0';
    if (at + 2 + digits > size) return false;
    length = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        const unsigned char c = data[at + 2 + i];
        if (c < '0' || c > '9') return false;
        length = length * 10 + (c - '0');
    }
    // For "#3512", header is 5 and length is 512.
    header = 2 + digits;
    return true;
}

// Decimal digits of `value`, at least `width` of them (leading zeros).
void appendNumber(std::string& out, unsigned long long value, int width = 1) {
    char digits[24];
    int count = 0;
    // Digits are produced lowest first, padded, then written in reverse: 7 with width 2 gives
    // "07".
    do {
        digits[count++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0 && count < 24);
    while (count < width && count < 24) digits[count++] = '0';
    while (count > 0) out += digits[--count];
}

void appendStatus(std::string& out, std::int32_t status) {
    struct Known {
        std::uint32_t code;
        const char* name;
    };
    static constexpr Known kKnown[] = {
        {0x00000000u, "VI_SUCCESS"},
        {0x3FFF0005u, "VI_SUCCESS_TERM_CHAR"},
        {0x3FFF0006u, "VI_SUCCESS_MAX_CNT"},
        {0x3FFF007Du, "VI_SUCCESS_DEV_NPRESENT"},
        {0xBFFF000Eu, "VI_ERROR_INV_OBJECT"},
        {0xBFFF0011u, "VI_ERROR_RSRC_NFOUND"},
        {0xBFFF0012u, "VI_ERROR_INV_RSRC_NAME"},
        {0xBFFF0015u, "VI_ERROR_TMO"},
        {0xBFFF003Eu, "VI_ERROR_IO"},
        {0xBFFF0072u, "VI_ERROR_NCIC"},
        {0xBFFF00A6u, "VI_ERROR_CONN_LOST"},
    };
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto code = static_cast<std::uint32_t>(status);
    out += "0x";
    // Always eight upper-case hex digits: -1 prints as 0xFFFFFFFF, with no name, since that code
    // is not in the table.
    for (int shift = 28; shift >= 0; shift -= 4) out += kHex[(code >> shift) & 0xF];
    for (const Known& known : kKnown) {
        if (known.code == code) {
            out += ' ';
            out += known.name;
            return;
        }
    }
}

// HH:MM:SS.UUUUUU, the time of day (UTC).
void appendTimeOfDay(std::string& out) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // The microseconds since the epoch, taken modulo one day: 3723000001 gives 01:02:03.000001.
    const long long ofDay = micros % (86400LL * 1000000);
    const long long seconds = ofDay / 1000000;
    appendNumber(out, static_cast<unsigned long long>(seconds / 3600), 2);
    out += ':';
    appendNumber(out, static_cast<unsigned long long>(seconds / 60 % 60), 2);
    out += ':';
    appendNumber(out, static_cast<unsigned long long>(seconds % 60), 2);
    out += '.';
    appendNumber(out, static_cast<unsigned long long>(ofDay % 1000000), 6);
}

}  // namespace

std::string traceData(const unsigned char* data, std::size_t size, std::size_t limit) {
    std::string out;
    out.reserve(64);
    appendNumber(out, size);
    out += size == 1 ? " byte \"" : " bytes \"";
    std::size_t shown = 0;
    std::size_t at = 0;
    while (at < size) {
        std::size_t header = 0;
        std::size_t length = 0;
        if (blockAt(data, size, at, header, length)) {
            for (std::size_t i = 0; i < header; ++i) out += static_cast<char>(data[at + i]);
            // A block whose data runs past size is noted with how many of its bytes are present:
            // "#3512" followed by 10 bytes prints "#3512<block of 512 bytes, 10 here>".
            const std::size_t present = size - at - header < length ? size - at - header : length;
            out += "<block of ";
            appendNumber(out, length);
            out += " bytes";
            if (present < length) out += ", " + std::to_string(present) + " here";
            out += ">";
            // Block contents are skipped and never count toward limit.
            at += header + present;
            continue;
        }
        // limit counts characters taken from outside blocks, escaped ones included. Once it is
        // reached, the rest is summed up as a count of the bytes left, so a limit of 0 shows
        // nothing but that count.
        if (shown == limit) {
            out += "...\" (";
            appendNumber(out, size - at);
            out += " more)";
            return out;
        }
        // A run of characters shown as they are goes in at once.
        std::size_t run = at;
        // '#' ends a run so that a block starting inside printable text is still found. A '#' that
        // starts no block is then written by appendEscaped as itself.
        while (run < size && run - at < limit - shown && data[run] >= 0x20 && data[run] < 0x7F &&
               data[run] != '"' && data[run] != '\\' && data[run] != '#')
            ++run;
        if (run > at) {
            out.append(reinterpret_cast<const char*>(data + at), run - at);
            shown += run - at;
            at = run;
            continue;
        }
        appendEscaped(out, data[at]);
        ++shown;
        ++at;
    }
    // The six bytes *IDN?\n with a large limit give: 6 bytes "*IDN?\n".
    return out + "\"";
}

std::string traceStatus(std::int32_t status) {
    std::string out;
    appendStatus(out, status);
    return out;
}

std::string traceAttribute(std::uint32_t attribute, std::uint64_t value) {
    // Four attribute ids get names; any other is printed as eight hex digits.
    const char* name = attribute == 0x3FFF001Au   ? "VI_ATTR_TMO_VALUE"
                       : attribute == 0x3FFF0018u ? "VI_ATTR_TERMCHAR"
                       : attribute == 0x3FFF0038u ? "VI_ATTR_TERMCHAR_EN"
                       : attribute == 0x3FFF0016u ? "VI_ATTR_SEND_END_EN"
                                                  : nullptr;
    char text[96];
    if (name) {
        std::snprintf(text, sizeof text, "%s = %llu", name, static_cast<unsigned long long>(value));
    } else {
        std::snprintf(text, sizeof text, "attribute 0x%08X = %llu",
                      static_cast<unsigned>(attribute), static_cast<unsigned long long>(value));
    }
    return text;
}

std::string traceTimeOfDay() {
    std::string out;
    appendTimeOfDay(out);
    return out;
}

std::string traceLineStart(double milliseconds, const char* call, std::uint32_t session,
                           const std::string& resource, std::int32_t status) {
    // Written piece by piece into one string: a line is made for every call of a transfer.
    std::string line;
    line.reserve(96 + resource.size());
    appendTimeOfDay(line);
    line += ' ';
    // Rounded to whole microseconds, and zero or negative durations print as 0.000ms. For example,
    // 0.0016 ms gives 2 microseconds, written "0.002ms".
    const double micros = milliseconds > 0 ? milliseconds * 1000.0 + 0.5 : 0.0;
    const auto whole = static_cast<unsigned long long>(micros);
    appendNumber(line, whole / 1000);
    line += '.';
    appendNumber(line, whole % 1000, 3);
    line += "ms ";
    line += call;
    line += " s";
    appendNumber(line, session);
    if (!resource.empty()) {
        line += ' ';
        line += resource;
    }
    line += " -> ";
    // The line reads: time of day, duration, call, "s" and the session, the resource if any, then
    // the arrow and the status.
    appendStatus(line, status);
    return line;
}

}  // namespace kestrova::proto
