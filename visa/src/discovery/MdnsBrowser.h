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
    std::string unavailable;  // empty when the search ran
};

// Browses _hislip._tcp, _vxi-11._tcp, _lxi._tcp and _scpi-raw._tcp through the Avahi daemon
// and resolves every service found to an IPv4 address, until the deadline or until the
// daemon has nothing more to report. `libraryFile` is Avahi's client library.
MdnsResult browseMdns(const Deadline& deadline, const std::string& libraryFile);

// The resource a resolved service stands for; empty for a type that is not browsed.
std::string mdnsResource(std::string_view serviceType, const std::string& address, uint16_t port);

}  // namespace vantrelvisa
