#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrova {

// Splits one header line of a firmware file into tokens: "%", "=", the 13 key words, other
// words, and the end of the line. The line is held as a C string: a NUL or a byte 0xFF
// ends its text.
class HeaderLexer {
  public:
    // Token codes. 2, 3, 7 and 8 are reserved names that are never produced, 12 is never
    // produced either (a parse that met it would fail); 1, 4, 5, 10 and 13 are unassigned.
    static constexpr int kString = 0;
    static constexpr int kLParen = 2;
    static constexpr int kRParen = 3;
    static constexpr int kEq = 6;
    static constexpr int kComma = 7;
    static constexpr int kColon = 8;
    static constexpr int kPercent = 9;
    static constexpr int kEndFile = 11;
    static constexpr int kError = 12;
    // Key words: every code above kLastNonKey is one of the 13 keys.
    static constexpr int kLastNonKey = 13;
    static constexpr int kUpdateDescription = 0x0e;
    static constexpr int kRevsNotSupported = 0x0f;
    static constexpr int kModel = 0x10;
    static constexpr int kImageRev = 0x11;
    static constexpr int kUtilityRev = 0x12;
    static constexpr int kHeaderLength = 0x13;
    static constexpr int kSupportedIo = 0x14;
    static constexpr int kImageSize = 0x15;
    static constexpr int kMaxBlockSize = 0x16;
    static constexpr int kImageType = 0x17;
    static constexpr int kUpdateMethod = 0x18;
    static constexpr int kImageAddress = 0x19;
    static constexpr int kImageChecksum = 0x1a;

    // Longest line text the lexer takes (characters before the terminating NUL).
    static constexpr std::size_t kMaxLineChars = 254;

    // Copies the line's text (up to its first NUL) and starts at its beginning. A text of
    // more than kMaxLineChars characters is refused: nothing is copied, false is returned
    // and every token is kEndFile until the next successful setInput.
    bool setInput(const std::string& line);

    // The next token. With blanksInWord, a word runs on across spaces (tabs and line feeds
    // still end it).
    int nextToken(bool blanksInWord);

    // The text of the last word token (kString or a key), in the case the line writes it.
    const std::string& tokenText() const { return token_; }

    // The code of a word: a key's code when the word equals one of the 13 keys with case
    // ignored, otherwise kString. Binary search over the sorted keyword table.
    static int keywordCode(std::string_view word);

    // The token's name ("STRING", "EQ", "PERCENT", ..., or the key word itself), for messages
    // and tests; "?" for an unassigned code.
    static const char* tokenName(int code);

  private:
    static constexpr int kEndOfText = -1;
    int read();
    int peek() const;

    char text_[kMaxLineChars + 1] = {};
    bool hasInput_ = false;
    std::size_t position_ = 0;
    std::string token_;
};

}  // namespace kestrova
