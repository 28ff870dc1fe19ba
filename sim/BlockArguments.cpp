/*
 * Splits a block command's arguments into leading decimal numbers and one definite-length block. A
 * loop reads a sign, digits and a comma until a '#' starts the block. The IEEE 488.2 header parser
 * then gives the declared length, and the bytes after the header are checked against it and
 * against the allowed trailer. Each refusal sets error and returns early, with declaredLength and
 * receivedLength filled as far as parsing got.
 */
#include "sim/BlockArguments.h"

#include "proto/Ieee488Block.h"

namespace kestrova::sim {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// What may follow the block: blanks, at most one message unit separator (';', with nothing
// after it), blanks, then the message terminator (LF or CR LF) or nothing. Some clients
// cannot send a command that ends in LF or a blank; ';' lets them end a block command.
bool isTerminator(std::string_view trailer) {
    while (!trailer.empty() && isBlank(trailer.front())) trailer.remove_prefix(1);
    // Only one ';' is removed, so ";;" is refused.
    if (!trailer.empty() && trailer.front() == ';') trailer.remove_prefix(1);
    while (!trailer.empty() && isBlank(trailer.front())) trailer.remove_prefix(1);
    return trailer.empty() || trailer == "\n" || trailer == "\r\n";
}

}  // namespace

BlockArguments parseBlockArguments(std::string_view arguments, std::size_t maxLength) {
    BlockArguments result;
    std::size_t i = 0;
    while (true) {
        while (i < arguments.size() && isBlank(arguments[i])) ++i;
        // A '#' ends the numbers; arguments that begin with it yield a block with no numbers, and
        // empty arguments fail below as a missing number.
        if (i < arguments.size() && arguments[i] == '#') break;
        bool negative = false;
        if (i < arguments.size() && (arguments[i] == '+' || arguments[i] == '-')) {
            negative = arguments[i] == '-';
            ++i;
        }
        const std::size_t digitsStart = i;
        int64_t value = 0;
        while (i < arguments.size() && arguments[i] >= '0' && arguments[i] <= '9') {
            // Checked before each digit, so value stays far inside int64: 12345678901 is refused
            // at its eleventh digit.
            if (value > 1'000'000'000) {
                result.error = "number too large";
                return result;
            }
            value = value * 10 + (arguments[i] - '0');
            ++i;
        }
        // A sign with no digits after it is refused here too.
        if (i == digitsStart) {
            result.error = "missing number or block";
            return result;
        }
        result.numbers.push_back(negative ? -value : value);
        while (i < arguments.size() && isBlank(arguments[i])) ++i;
        // Every number must be followed by a comma, since the block always comes last.
        if (i >= arguments.size() || arguments[i] != ',') {
            result.error = "missing block argument";
            return result;
        }
        ++i;
        // Checked after the comma, so eight numbers pass and a ninth is refused.
        if (result.numbers.size() > 8) {
            result.error = "too many numbers";
            return result;
        }
    }
    const std::string_view block = arguments.substr(i);
    const auto header = proto::ieee488::parseBlockHeader(block, maxLength);
    switch (header.status) {
        case proto::DecodeStatus::complete:
            break;
        case proto::DecodeStatus::tooLarge:
            result.error = "block of " + std::to_string(header.dataLength) +
                           " bytes exceeds the block size " + std::to_string(maxLength);
            return result;
        default:
            result.error = "bad block header";
            return result;
    }
    result.declaredLength = header.dataLength;
    const std::string_view rest = block.substr(header.headerLength);
    // "#15abc" declares 5 bytes but holds 3, so receivedLength is 3.
    if (rest.size() < header.dataLength) {
        result.receivedLength = rest.size();
        result.error = "block shorter than its byte count " + std::to_string(header.dataLength);
        return result;
    }
    if (!isTerminator(rest.substr(header.dataLength))) {
        // "#13abcd\n" leaves the trailer "d\n"; dropping the terminator gives receivedLength 4.
        std::string_view data = rest;
        if (!data.empty() && data.back() == '\n') data.remove_suffix(1);
        if (!data.empty() && data.back() == '\r') data.remove_suffix(1);
        result.receivedLength = data.size();
        result.error = "block longer than its byte count " + std::to_string(header.dataLength);
        return result;
    }
    result.receivedLength = header.dataLength;
    // A view into arguments, which must outlive the result.
    result.data = block.substr(header.headerLength, header.dataLength);
    result.ok = true;
    return result;
}

}  // namespace kestrova::sim
