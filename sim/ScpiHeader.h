#pragma once

#include <string_view>

namespace kestrova::sim {

// A program message split into its header (the command word) and the text after it.
struct ProgramMessage {
    std::string_view header;
    std::string_view arguments;  // starts after the blanks that follow the header
};

// Splits off the header; leading blanks and one trailing LF or CR LF of the message are
// not part of either piece.
ProgramMessage splitProgramMessage(std::string_view message);

// True when typed names the command of pattern. A pattern is written in SCPI style,
// "DIAGnostic:UPDate:BLOCk:SIZE?": each node may be typed in its short form (the capital
// letters) or its long form, in any case; a leading colon is optional.
bool headerMatches(std::string_view pattern, std::string_view typed);

}  // namespace kestrova::sim
