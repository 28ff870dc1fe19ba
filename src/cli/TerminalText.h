#pragma once

#include <string>
#include <string_view>

namespace kestrova::cli {

// Text that came from an instrument, a file or a name, made safe to write to a terminal:
// every control character (C0, DEL, the C1 range) and every byte that is not part of valid
// UTF-8 becomes '?', so that no escape sequence (clear screen, window title, cursor moves)
// reaches the terminal; printable UTF-8 and line feeds (CR LF becomes LF) are kept.
// JSON output does not use this: its encoder escapes control characters.
std::string terminalText(std::string_view text);

// The same on one line: a line feed (or CR LF) becomes one blank.
std::string terminalLine(std::string_view text);

}  // namespace kestrova::cli
