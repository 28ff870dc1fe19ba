/*
 * Parses SCPI program messages. splitProgramMessage trims the message and cuts off its header.
 * headerMatches compares a header node by node against a pattern, and nodeMatches accepts either
 * the long form or the short form made of the pattern's leading non-lowercase letters.
 */
#include "sim/ScpiHeader.h"

#include <cctype>

namespace kestrova::sim {
namespace {

bool equalsAnyCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

bool nodeMatches(std::string_view patternNode, std::string_view typedNode) {
    // The short form is the prefix before the first lowercase letter. For "UPDate" it is "UPD", so
    // "upd" and "UPDATE" match but "UPDA" does not.
    std::size_t shortLength = 0;
    while (shortLength < patternNode.size() &&
           !std::islower(static_cast<unsigned char>(patternNode[shortLength]))) {
        ++shortLength;
    }
    return equalsAnyCase(patternNode, typedNode) ||
           equalsAnyCase(patternNode.substr(0, shortLength), typedNode);
}

std::string_view nextNode(std::string_view& rest) {
    const auto colon = rest.find(':');
    const std::string_view node = rest.substr(0, colon);
    // Without a colon the whole rest is the node and rest becomes empty, which ends the loop in
    // headerMatches.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    return node;
}

}  // namespace

ProgramMessage splitProgramMessage(std::string_view message) {
    if (!message.empty() && message.back() == '\n') message.remove_suffix(1);
    if (!message.empty() && message.back() == '\r') message.remove_suffix(1);
    while (!message.empty() && (message.front() == ' ' || message.front() == '\t' ||
                                message.front() == '\r' || message.front() == '\n')) {
        message.remove_prefix(1);
    }
    ProgramMessage result;
    std::size_t end = 0;
    while (end < message.size() && message[end] != ' ' && message[end] != '\t') ++end;
    result.header = message.substr(0, end);
    while (end < message.size() && (message[end] == ' ' || message[end] == '\t')) ++end;
    result.arguments = message.substr(end);
    return result;
}

bool headerMatches(std::string_view pattern, std::string_view typed) {
    const bool patternQuery = !pattern.empty() && pattern.back() == '?';
    const bool typedQuery = !typed.empty() && typed.back() == '?';
    if (patternQuery != typedQuery) return false;
    if (patternQuery) {
        pattern.remove_suffix(1);
        typed.remove_suffix(1);
    }
    if (!typed.empty() && typed.front() == ':') typed.remove_prefix(1);
    // Common commands such as "*IDN" have no nodes or short form, so they must be typed in full.
    if (!pattern.empty() && pattern.front() == '*') return equalsAnyCase(pattern, typed);
    while (!pattern.empty() || !typed.empty()) {
        // Different node counts fail: "DIAG:UPD" against "DIAGnostic:UPDate:BLOCk" runs out of
        // typed nodes.
        if (pattern.empty() || typed.empty()) return false;
        if (!nodeMatches(nextNode(pattern), nextNode(typed))) return false;
    }
    return true;
}

}  // namespace kestrova::sim
