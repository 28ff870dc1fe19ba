/*
 * Recognises LAN resource names typed by the user, ignoring letter case and surrounding blanks.
 * splitLanResource checks the "TCPIP" prefix, reads the interface number and strips a trailing
 * "::INSTR". The two suffix tests tell whether an address already names its resource class.
 */
#include "wizard/pages/ResourceName.h"

#include <cctype>

namespace kestrova::ui {
namespace {

bool startsWithNoCase(const std::string& text, std::size_t at, const char* piece) {
    for (std::size_t i = 0; piece[i] != '\0'; ++i) {
        if (at + i >= text.size()) return false;
        const auto c = static_cast<unsigned char>(text[at + i]);
        // Bytes go through unsigned char, so tolower gets a valid argument for non-ASCII text.
        if (std::tolower(c) != std::tolower(static_cast<unsigned char>(piece[i]))) return false;
    }
    return true;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

}  // namespace

std::optional<LanResourceParts> splitLanResource(const std::string& raw, int maxInterface) {
    const std::string text = trimmed(raw);
    if (!startsWithNoCase(text, 0, "TCPIP")) return std::nullopt;
    std::size_t at = 5;
    LanResourceParts parts;
    while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) {
        parts.interfaceNumber = parts.interfaceNumber * 10 + (text[at] - '0');
        // Checked after each digit, so the number never grows far past maxInterface. With a
        // maximum of 3, "TCPIP12::h" fails at 12.
        if (parts.interfaceNumber > maxInterface) return std::nullopt;
        ++at;
    }
    if (!startsWithNoCase(text, at, "::")) return std::nullopt;
    std::string rest = text.substr(at + 2);
    const auto endsWith = [&rest](const std::string& suffix) {
        return rest.size() >= suffix.size() &&
               startsWithNoCase(rest, rest.size() - suffix.size(), suffix.c_str());
    };
    if (endsWith("::INSTR")) rest.resize(rest.size() - 7);
    // A bare "::SOCKET" has no host before it and is refused.
    if (rest.empty() || (namesSocket(rest) && rest.size() == 8)) return std::nullopt;
    parts.machineName = rest;
    return parts;
}

bool endsWithResourceClass(const std::string& raw) {
    const std::string text = trimmed(raw);
    const auto endsWith = [&text](const char* suffix, std::size_t length) {
        return text.size() >= length && startsWithNoCase(text, text.size() - length, suffix);
    };
    return endsWith("::INSTR", 7) || endsWith("::SOCKET", 8);
}

bool namesSocket(const std::string& raw) {
    const std::string text = trimmed(raw);
    return text.size() >= 8 && startsWithNoCase(text, text.size() - 8, "::SOCKET");
}

}  // namespace kestrova::ui
