#include "cli/TerminalText.h"

namespace kestrova::cli {
namespace {

// The length of the valid UTF-8 sequence of a printable character at text[at], 0 when the
// byte there starts none (a control, a stray continuation byte, an over-long form, a C1
// control encoded as U+0080..U+009F, a surrogate or a value past U+10FFFF).
std::size_t printableLength(std::string_view text, std::size_t at) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    if (lead >= 0x20 && lead < 0x7f) return 1;
    std::size_t length = 0;
    char32_t value = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
        value = lead & 0x1f;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        value = lead & 0x0f;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80) return 0;
        value = (value << 6) | (byte(at + i) & 0x3f);
    }
    const char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < smallest[length] || value > 0x10ffff) return 0;
    if (value >= 0xd800 && value <= 0xdfff) return 0;
    if (value >= 0x80 && value <= 0x9f) return 0;
    return length;
}

// Masks what printableLength refuses; a line feed (CR LF too) becomes lineFeed.
std::string masked(std::string_view text, std::string_view lineFeed) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (text.substr(at, 2) == "\r\n" || text[at] == '\n') {
            shown += lineFeed;
            at += text[at] == '\r' ? 2 : 1;
            continue;
        }
        const std::size_t length = printableLength(text, at);
        if (length == 0) {
            shown += '?';
            ++at;
        } else {
            shown.append(text.substr(at, length));
            at += length;
        }
    }
    return shown;
}

}  // namespace

std::string terminalText(std::string_view text) {
    return masked(text, "\n");
}

std::string terminalLine(std::string_view text) {
    return masked(text, " ");
}

}  // namespace kestrova::cli
