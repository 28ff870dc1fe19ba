#include "sim/BlockArguments.h"

#include "proto/Ieee488Block.h"

namespace kestrova::sim {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

BlockArguments parseBlockArguments(std::string_view arguments, std::size_t maxLength) {
    BlockArguments result;
    std::size_t i = 0;
    while (true) {
        while (i < arguments.size() && isBlank(arguments[i])) ++i;
        if (i < arguments.size() && arguments[i] == '#') break;
        bool negative = false;
        if (i < arguments.size() && (arguments[i] == '+' || arguments[i] == '-')) {
            negative = arguments[i] == '-';
            ++i;
        }
        const std::size_t digitsStart = i;
        int64_t value = 0;
        while (i < arguments.size() && arguments[i] >= '0' && arguments[i] <= '9') {
            if (value > 1'000'000'000) {
                result.error = "number too large";
                return result;
            }
            value = value * 10 + (arguments[i] - '0');
            ++i;
        }
        if (i == digitsStart) {
            result.error = "missing number or block";
            return result;
        }
        result.numbers.push_back(negative ? -value : value);
        while (i < arguments.size() && isBlank(arguments[i])) ++i;
        if (i >= arguments.size() || arguments[i] != ',') {
            result.error = "missing block argument";
            return result;
        }
        ++i;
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
    std::string_view rest = block.substr(header.headerLength);
    result.receivedLength = rest.size();
    if (rest.size() > header.dataLength) {
        if (rest.back() == '\n') rest.remove_suffix(1);
        if (rest.size() > header.dataLength && rest.back() == '\r') rest.remove_suffix(1);
        result.receivedLength = rest.size();
    }
    const std::size_t available = block.size() - header.headerLength;
    if (available < header.dataLength) {
        result.error = "block shorter than its byte count " + std::to_string(header.dataLength);
        return result;
    }
    const std::string_view trailer = block.substr(header.headerLength + header.dataLength);
    if (!(trailer.empty() || trailer == "\n" || trailer == "\r\n")) {
        result.error = "block longer than its byte count " + std::to_string(header.dataLength);
        return result;
    }
    result.data = block.substr(header.headerLength, header.dataLength);
    result.ok = true;
    return result;
}

}  // namespace kestrova::sim
