#include "FindExpression.h"

#include <cctype>

#include "discovery/ResourceDiscovery.h"

namespace vantrelvisa {

ViStatus FindExpression::compile(std::string_view expression) {
    // Translate VISA's dialect to ECMAScript: `?` is any one character; `*`, `+`, `[...]`,
    // `[^...]`, `|`, `(...)` and `\` mean the same in both; every other character is literal.
    std::string translated;
    bool inList = false;
    size_t i = 0;
    bool lastWasRepeat = false;
    for (; i < expression.size(); ++i) {
        char c = expression[i];
        const bool repeatBefore = lastWasRepeat;
        lastWasRepeat = false;
        if (c == '\\') {
            // An escaped character stands for itself. Before a letter or digit ECMAScript's
            // backslash means a class (`\d`) or a back-reference (`\3`, whose long digit
            // runs overflow the regex compiler), so those are copied without it.
            if (i + 1 == expression.size()) return VI_ERROR_INV_EXPR;
            const char escaped = expression[++i];
            if (!std::isalnum(static_cast<unsigned char>(escaped))) translated += '\\';
            translated += escaped;
            continue;
        }
        if (inList) {
            if (c == ']') inList = false;
            translated += c;
            continue;
        }
        if (c == '{') break;  // the attribute part
        switch (c) {
            case '[':
                inList = true;
                translated += c;
                break;
            case '?':
                translated += '.';
                break;
            case '*':
            case '+':
                // A repeat of a repeat matches the same names; kept nested, it makes the
                // backtracking matcher take exponential time ("?**" on a long name).
                if (repeatBefore) {
                    lastWasRepeat = true;
                    if (c == '*') translated.back() = '*';
                    continue;
                }
                translated += c;
                lastWasRepeat = true;
                continue;
            case '|':
            case '(':
            case ')':
                translated += c;
                break;
            case ' ':
                // Blanks separate the pattern from the attribute part.
                break;
            default:
                if (std::string_view(".^$]}").find(c) != std::string_view::npos) translated += '\\';
                translated += c;
        }
    }
    if (inList || translated.empty()) return VI_ERROR_INV_EXPR;
    std::string plain;
    for (const char c : expression)
        if (c != ' ')
            plain.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    everyInstrument_ = plain == "?*::INSTR" || plain == "?*INSTR";
    filter_ = FindFilter();
    if (i < expression.size()) {
        if (expression.back() != '}') return VI_ERROR_INV_EXPR;
        ViStatus status = filter_.compile(expression.substr(i + 1, expression.size() - i - 2));
        if (status != VI_SUCCESS) return status;
    }
    try {
        pattern_ =
            std::regex(translated, std::regex::ECMAScript | std::regex::icase | std::regex::nosubs);
    } catch (const std::regex_error&) {
        return VI_ERROR_INV_EXPR;
    }
    return VI_SUCCESS;
}

bool FindExpression::matches(const std::string& resourceName) const {
    return std::regex_match(resourceName, pattern_) && filter_.matches(resourceName);
}

std::vector<std::string> FindExpression::select(std::vector<std::string> found) const {
    std::vector<std::string> matched;
    for (std::string& name : found)
        if (matches(name)) matched.push_back(std::move(name));
    return everyInstrument_ ? mergeFound(std::move(matched)) : matched;
}

}  // namespace vantrelvisa
