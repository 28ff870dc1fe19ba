/*
 * Turns a target list into fleet targets in two steps: readTargetList gathers the non-blank,
 * non-comment lines of a file or standard input under size limits, and parseTargetLine maps each
 * line to the options a single-target run takes. GPIB and TCPIP INSTR names are split into
 * interface number and address by case-insensitive prefix and suffix tests. Every other accepted
 * name is passed whole as --usb.
 */
#include "cli/TargetList.h"

#include <cctype>
#include <fstream>
#include <iostream>

#include "cli/ResourceNameCheck.h"

namespace kestrova::cli {
namespace {

// Both limits make the read fail rather than cut the list short: a 4097th target or a raw line
// over 1024 characters ends it with an error.
constexpr std::size_t kMaxTargets = 4096;
constexpr std::size_t kMaxLine = 1024;

std::string trimmed(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(begin, end - begin);
}

// Only text is upper-cased, so prefix must be given in upper case, as every caller here does.
bool startsWithNoCase(const std::string& text, const std::string& prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    }
    return true;
}

bool endsWithNoCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() &&
           startsWithNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// The board digits right after the interface type, and the rest after "::"; false when the
// name does not have that form.
bool splitBoard(const std::string& name, std::size_t typeLength, std::string& board,
                std::string& rest) {
    std::size_t i = typeLength;
    while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i]))) ++i;
    if (name.compare(i, 2, "::") != 0) return false;
    // No digits means board 0: "GPIB::5" gives board "0" and rest "5".
    board = i == typeLength ? "0" : name.substr(typeLength, i - typeLength);
    rest = name.substr(i + 2);
    return !rest.empty();
}

bool allDigits(const std::string& text) {
    // At most two digits, so the later stoi cannot overflow and 99 is the largest value it can
    // return.
    if (text.empty() || text.size() > 2) return false;
    for (const char c : text) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

}  // namespace

bool readTargetList(const std::string& path, std::vector<std::string>& lines, std::string& error) {
    std::ifstream file;
    if (path != "-") {
        file.open(path);
        if (!file) {
            error = "cannot read the target list " + path;
            return false;
        }
    }
    std::istream& in = path == "-" ? std::cin : file;
    std::string line;
    while (std::getline(in, line)) {
        // Measured before trimming, so surrounding blanks count toward the limit.
        if (line.size() > kMaxLine) {
            error = "a line of the target list is longer than " + std::to_string(kMaxLine);
            return false;
        }
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        if (lines.size() == kMaxTargets) {
            error = "the target list names more than " + std::to_string(kMaxTargets) + " targets";
            return false;
        }
        lines.push_back(line);
    }
    // getline sets only failbit at the end of input; badbit marks a real read error.
    if (in.bad()) {
        error = "cannot read the target list " + path;
        return false;
    }
    return true;
}

bool parseTargetLine(const std::string& line, FleetTarget& target, std::string& error) {
    std::string board;
    std::string rest;
    // The name is set first, so a caller reporting a failure still has the line.
    target = {line, {}};
    if (line.empty() || line[0] == '-') {
        error = "not a target: " + line;
        return false;
    }
    if (!checkResourceName(line, error)) {
        error = "not a VISA resource name: " + error;
        return false;
    }
    // Example: "gpib1::12::instr" gives board "1", then rest "12" once the suffix is cut, and so
    // --gpib 12 --board 1; an address above 30 or a three-digit board is refused.
    if (startsWithNoCase(line, "GPIB") && splitBoard(line, 4, board, rest)) {
        if (endsWithNoCase(rest, "::INSTR")) rest.resize(rest.size() - 7);
        if (!allDigits(rest) || std::stoi(rest) > 30 || board.size() > 2) {
            error = "not a GPIB instrument address: " + line;
            return false;
        }
        target.arguments = {"--gpib", rest, "--board", board};
        return true;
    }
    // Example: "TCPIP0::host::hislip0::INSTR" gives board "0" and rest "host::hislip0" once the
    // 7-character suffix goes; a bare "TCPIP0::INSTR" is matched here only to be refused for its
    // empty host.
    if (startsWithNoCase(line, "TCPIP") && splitBoard(line, 5, board, rest) &&
        (endsWithNoCase(rest, "::INSTR") ||
         (rest.size() == 5 && startsWithNoCase(rest, "INSTR")))) {
        rest.resize(rest.size() >= 7 ? rest.size() - 7 : 0);
        if (rest.empty() || board.size() > 2 || std::stoi(board) > 25) {
            error = "not a LAN instrument: " + line;
            return false;
        }
        target.arguments = {"--lan", rest, "--board", board};
        return true;
    }
    target.arguments = {"--usb", line};
    return true;
}

}  // namespace kestrova::cli
