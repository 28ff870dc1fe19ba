/*
 * Runs a four-state machine over HeaderLexer tokens that needs a percent, a key word, an equals
 * sign and a plain word in that order. It stops at the first mismatch or at the end of the line.
 */
#include "firmware/HeaderLine.h"

#include "firmware/HeaderLexer.h"
#include "platform/TextCompare.h"

namespace kestrova {

bool parseHeaderLine(const std::string& line, std::string& key, std::string& value) {
    HeaderLexer lexer;
    lexer.setInput(line);
    enum class Expect { Percent, Key, Equals, Value } expect = Expect::Percent;
    for (;;) {
        // Worked out again before each token from key as it is then. Once updatedescription has
        // been read as the key, the value token runs on across spaces.
        const bool blanksInWord = equalsIgnoringCase(key, "updatedescription");
        const int token = lexer.nextToken(blanksInWord);
        if (token == HeaderLexer::kEndFile || token == HeaderLexer::kError) return false;
        switch (expect) {
            case Expect::Percent:
                if (token != HeaderLexer::kPercent) return false;
                expect = Expect::Key;
                break;
            case Expect::Key:
                if (token <= HeaderLexer::kLastNonKey) return false;
                key = lexer.tokenText();
                expect = Expect::Equals;
                break;
            case Expect::Equals:
                if (token != HeaderLexer::kEq) return false;
                expect = Expect::Value;
                break;
            case Expect::Value:
                if (token != HeaderLexer::kString) return false;
                value = lexer.tokenText();
                return true;
        }
    }
}

}  // namespace kestrova
