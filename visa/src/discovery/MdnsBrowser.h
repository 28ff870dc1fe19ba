#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Deadline.h"

namespace vantrelvisa {

// What a DNS-SD search found, or why it could not be made.
struct MdnsResult {
    std::vector<std::string> resources;
    std::vector<std::string> origins;  // for each resource: how it was found (mdnsOrigin)
    std::string unavailable;           // empty when the search ran
};

// Browses _hislip._tcp, _vxi-11._tcp, _lxi._tcp and _scpi-raw._tcp through the Avahi daemon
// over IPv4 and IPv6 and resolves every service found to an address, until the deadline or
// until the daemon has nothing more to report. A service announced over both is named by its
// IPv4 address, one announced over IPv6 alone by its IPv6 address (with the interface as
// zone when it is link-local). `libraryFile` is Avahi's client library.
MdnsResult browseMdns(const Deadline& deadline, const std::string& libraryFile);

// The resource a resolved service stands for; empty for a type that is not browsed. An IPv6
// `address` ("fe80::1%eth0") goes into brackets.
std::string mdnsResource(std::string_view serviceType, const std::string& address, uint16_t port);

// How a resource was found by DNS-SD: "mdns service=TYPE host=NAME port=PORT".
std::string mdnsOrigin(std::string_view serviceType, const std::string& hostName, uint16_t port);

}  // namespace vantrelvisa
