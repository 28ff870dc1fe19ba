/*
 * Turns one header line into tokens for parseHeaderLine. setInput copies the line into a fixed
 * buffer. nextToken skips blanks and returns a percent, an equals sign, the end, or a word looked
 * up in the keyword table. peek and read walk the buffer and stop for good at a NUL or a byte
 * 0xFF.
 */
#include "firmware/HeaderLexer.h"

#include <cstring>

#include "platform/TextCompare.h"

namespace kestrova {
namespace {

struct Keyword {
    const char* word;
    int code;
};

// Sorted ascending: the lookup is a binary search.
constexpr Keyword kKeywords[] = {
    {"headerlength", HeaderLexer::kHeaderLength},
    {"imageaddress", HeaderLexer::kImageAddress},
    {"imagechecksum", HeaderLexer::kImageChecksum},
    {"imagerev", HeaderLexer::kImageRev},
    {"imagesize", HeaderLexer::kImageSize},
    {"imagetype", HeaderLexer::kImageType},
    {"maxblocksize", HeaderLexer::kMaxBlockSize},
    {"model", HeaderLexer::kModel},
    {"revsnotsupported", HeaderLexer::kRevsNotSupported},
    {"supportedio", HeaderLexer::kSupportedIo},
    {"updatedescription", HeaderLexer::kUpdateDescription},
    {"updatemethod", HeaderLexer::kUpdateMethod},
    {"utilityrev", HeaderLexer::kUtilityRev},
};
constexpr int kKeywordCount = sizeof kKeywords / sizeof kKeywords[0];

// Carriage return is not a blank, so a CR before the LF stays inside the line's last word.
bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n';
}

}  // namespace

// strlen cuts a string at its first embedded NUL. The length check comes before memcpy, so at most
// 254 characters plus the NUL are written into text_.
bool HeaderLexer::setInput(const std::string& line) {
    const std::size_t length = std::strlen(line.c_str());
    token_.clear();
    if (length > kMaxLineChars) {
        hasInput_ = false;
        return false;
    }
    std::memcpy(text_, line.c_str(), length);
    text_[length] = '\0';
    position_ = 0;
    hasInput_ = true;
    return true;
}

// Characters are handed out as signed 8-bit values, so the byte 0xFF reads as -1 and ends
// the text like the terminating NUL. The end is sticky: nothing after it is ever read.
int HeaderLexer::peek() const {
    if (!hasInput_) return kEndOfText;
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): the signed value is the point
    const int c = static_cast<signed char>(text_[position_]);
    return c == 0 || c == -1 ? kEndOfText : c;
}

// Moves forward only past a real character, which is what keeps the end sticky.
int HeaderLexer::read() {
    const int c = peek();
    if (c != kEndOfText) ++position_;
    return c;
}

// A word takes every following character until a stop. For "%model=AB 12" the tokens are PERCENT,
// model and EQ, then "AB" without blanksInWord or "AB 12" with it. Leading blanks are skipped in
// both cases.
int HeaderLexer::nextToken(bool blanksInWord) {
    token_.clear();
    int c = read();
    while (isBlank(c)) c = read();
    if (c == kEndOfText) return kEndFile;
    if (c == '%') return kPercent;
    if (c == '=') return kEq;

    token_.push_back(static_cast<char>(c));
    for (;;) {
        const int next = peek();
        if (next == kEndOfText || next == '\t' || next == '\n' || next == '%' || next == '=' ||
            (next == ' ' && !blanksInWord)) {
            break;
        }
        token_.push_back(static_cast<char>(next));
        read();
    }
    return keywordCode(token_);
}

// The search needs compareIgnoringCase to order the table as it is sorted. "MODEL" probes
// maxblocksize (index 6), then supportedio (9), then model (7).
int HeaderLexer::keywordCode(std::string_view word) {
    int low = 0;
    int high = kKeywordCount - 1;
    while (low <= high) {
        const int middle = (low + high) / 2;
        const int order = compareIgnoringCase(kKeywords[middle].word, word);
        if (order > 0) {
            high = middle - 1;
        } else if (order < 0) {
            low = middle + 1;
        } else {
            return kKeywords[middle].code;
        }
    }
    return kString;
}

// Fixed names come first, then a key's code is found by a linear scan of the table; codes such as
// 1 or 13 fall through to "?".
const char* HeaderLexer::tokenName(int code) {
    switch (code) {
        case kString:
            return "STRING";
        case kLParen:
            return "LPAREN";
        case kRParen:
            return "RPAREN";
        case kEq:
            return "EQ";
        case kComma:
            return "COMMA";
        case kColon:
            return "COLON";
        case kPercent:
            return "PERCENT";
        case kEndFile:
            return "ENDFILE";
        case kError:
            return "ERROR";
        default:
            break;
    }
    for (const auto& keyword : kKeywords) {
        if (keyword.code == code) return keyword.word;
    }
    return "?";
}

}  // namespace kestrova
