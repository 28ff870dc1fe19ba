/*
 * Derives each unit's serial number and IPv4 address from the first unit's. unitSerial adds the
 * index to the trailing run of digits and pads the result to the run's width. unitAddress adds the
 * index to the address in host byte order and formats it back.
 */
#include "sim/Units.h"

#include <cstdint>

#include "sim/Net.h"

namespace kestrova::sim {

std::string unitSerial(const std::string& first, int index) {
    if (index == 0) return first;
    std::size_t digits = first.size();
    while (digits > 0 && first[digits - 1] >= '0' && first[digits - 1] <= '9') --digits;
    // Serials with no trailing digits, or with more than 18 of them, get a suffix instead.
    // Example: "SIM" with index 1 gives "SIM-2".
    if (digits == first.size() || first.size() - digits > 18)
        return first + "-" + std::to_string(index + 1);
    const std::string counter = first.substr(digits);
    std::string next = std::to_string(std::stoull(counter) + static_cast<unsigned>(index));
    // Example: "SIM0001" with index 1 gives counter "0001", then "2", padded to "SIM0002". "SIM9"
    // with index 1 gives "SIM10", since the width only grows.
    if (next.size() < counter.size()) next.insert(0, counter.size() - next.size(), '0');
    return first.substr(0, digits) + next;
}

bool unitAddress(const std::string& first, int index, std::string& address, std::string& error) {
    in_addr parsed{};
    if (::inet_pton(AF_INET, first.c_str(), &parsed) != 1) {
        error = "not an IPv4 address: " + first;
        return false;
    }
    const uint64_t value = static_cast<uint64_t>(ntohl(parsed.s_addr)) + index;
    if (index > 0 && (parsed.s_addr == INADDR_ANY || value > 0xFFFFFFFEu)) {
        error =
            "--units needs --address to be the first unit's own address, with room for "
            "the others after it";
        return false;
    }
    // Back to network byte order for inet_ntop.
    parsed.s_addr = htonl(static_cast<uint32_t>(value));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &parsed, text, sizeof text);
    address = text;
    return true;
}

}  // namespace kestrova::sim
