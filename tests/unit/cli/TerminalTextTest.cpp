/*
 * Checks terminalText and terminalLine against the same inputs. Each control byte, each escape
 * introducer byte and each byte of invalid UTF-8 becomes one '?', while valid UTF-8 passes
 * through. The two differ only in line feeds: terminalText keeps them and folds CRLF to LF, while
 * terminalLine turns them into spaces.
 */
#include <gtest/gtest.h>

#include <string>

#include "cli/TerminalText.h"

namespace kestrova::cli {
namespace {

TEST(TerminalText, EscapeSequencesAndControlsAreMasked) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
        std::string line;
    };
    // In the invalid UTF-8 case, \xff, the lead byte \xc3 before '(', the cut \xe2\x82, the two
    // bytes of \xc0\xaf and the three of \xed\xa0\x80 give 1, 1, 2, 2 and 3 question marks.
    const Case cases[] = {
        {"plain", "VX2040 A.01.00", "VX2040 A.01.00", "VX2040 A.01.00"},
        {"clear screen", "\x1b[2J\x1b[HVX", "?[2J?[HVX", "?[2J?[HVX"},
        {"window title (OSC ... BEL)", "\x1b]0;owned\x07SN", "?]0;owned?SN", "?]0;owned?SN"},
        {"OSC ended by ST", "\x1b]2;t\x1b\\x", "?]2;t?\\x", "?]2;t?\\x"},
        {"C1 CSI as a raw byte",
         "a\x9b"
         "2Jb",
         "a?2Jb", "a?2Jb"},
        {"C1 CSI in UTF-8",
         "a\xc2\x9b"
         "2Jb",
         "a??2Jb", "a??2Jb"},
        {"NUL, tab, backspace, DEL", std::string("a\0b\tc\bd\x7f", 8), "a?b?c?d?", "a?b?c?d?"},
        {"carriage return alone", "50%\rowned", "50%?owned", "50%?owned"},
        {"line feeds", "one\ntwo\r\nthree", "one\ntwo\nthree", "one two three"},
        {"UTF-8 kept",
         "Gr\xc3\xb6\xc3\x9f"
         "e \xe2\x80\x94 \xf0\x9f\x94\xa7",
         "Gr\xc3\xb6\xc3\x9f"
         "e \xe2\x80\x94 \xf0\x9f\x94\xa7",
         "Gr\xc3\xb6\xc3\x9f"
         "e \xe2\x80\x94 \xf0\x9f\x94\xa7"},
        {"invalid UTF-8", "a\xff\xc3(\xe2\x82z\xc0\xaf\xed\xa0\x80",
         "a??"
         "(??z?????",
         "a??"
         "(??z?????"},
        {"cut sequence at the end", "ok\xe2\x80", "ok??", "ok??"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(terminalText(c.text), c.shown);
        EXPECT_EQ(terminalLine(c.text), c.line);
    }
}

}  // namespace
}  // namespace kestrova::cli
