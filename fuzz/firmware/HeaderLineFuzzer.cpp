// Fuzzes the header lexer and the key line parser with one line of arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "firmware/HeaderLexer.h"
#include "firmware/HeaderLine.h"

using kestrova::HeaderLexer;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

// Every token consumes at least one character, so a line ends within its length + 1 tokens.
void lexToTheEnd(const std::string& line, bool blanksInWord) {
    HeaderLexer lexer;
    const bool taken = lexer.setInput(line);
    for (std::size_t i = 0; i <= line.size() + 1; ++i) {
        const int token = lexer.nextToken(blanksInWord);
        if (token == HeaderLexer::kEndFile) return;
        check(taken);
        check(token == HeaderLexer::kString || token == HeaderLexer::kEq ||
              token == HeaderLexer::kPercent || token > HeaderLexer::kLastNonKey);
        check(token != HeaderLexer::kString || !lexer.tokenText().empty());
    }
    std::abort();  // never reached the end of the line
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string line(reinterpret_cast<const char*>(data), size);
    lexToTheEnd(line, false);
    lexToTheEnd(line, true);

    std::string key;
    std::string value;
    if (kestrova::parseHeaderLine(line, key, value)) {
        check(HeaderLexer::keywordCode(key) > HeaderLexer::kLastNonKey);
        check(!value.empty() && HeaderLexer::keywordCode(value) == HeaderLexer::kString);
        check(value.find_first_of("%=\t\n") == std::string::npos);
        check(line.size() <= HeaderLexer::kMaxLineChars || line.find('\0') <= 254);
    }
    return 0;
}
