#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vantrelvisa {

// How long viFindRsrc searches the network unless told otherwise: the resource manager's
// VI_VANTREL_ATTR_FIND_TMO_VALUE, which starts from the VANTRELVISA_FIND_TIMEOUT_MS
// environment variable when that holds a number of milliseconds.
inline constexpr uint32_t kDefaultFindTimeoutMs = 1000;
inline constexpr const char* kFindTimeoutVariable = "VANTRELVISA_FIND_TIMEOUT_MS";
uint32_t findTimeoutFromEnvironment();

struct DiscoverySettings {
    std::chrono::milliseconds timeout{kDefaultFindTimeoutMs};
    std::string avahiLibrary;  // empty: the system's libavahi-client
    std::string gpibLibrary;   // empty: the system's linux-gpib
    uint16_t portmapperPort = 111;
    // The find expression, for the VISA installed on the machine where resources are passed
    // to one (it searches its own buses and applies the expression itself).
    std::string expression = "?*";
};

// The note of a search that heard more hosts answer the broadcast than it takes.
inline constexpr const char* kMoreAnsweredNote =
    "More than 256 hosts answered the VXI-11 broadcast; only the first 256 are listed.";

struct Discovery {
    // Every resource found, each name once, in the order of mergeFound: a unit found several
    // ways (VXI-11, HiSLIP, a raw socket) is here under each of its names.
    std::vector<std::string> resources;
    // For each name, how it was found: lines of "broadcast port=CORE" or "mdns service=TYPE
    // host=NAME port=PORT".
    std::map<std::string, std::string> origins;
    std::string notes;  // why a way of searching was not used, if one was not
    // What the installed VISA found for the expression (Windows), in its order.
    std::vector<std::string> systemResources;
};

// Lists the resources present: USBTMC devices, GPIB listeners, VXI-11 servers that answer a
// portmapper broadcast and DNS-SD services. The network searches run side by side and end
// by the timeout.
Discovery discoverResources(const DiscoverySettings& settings);

// `ours` (already selected by the expression) followed by the names of `system` that are not
// among them, letter case ignored and compared in their canonical form where they parse;
// ordered USB, GPIB, LAN, then the rest, each group keeping its order.
std::vector<std::string> addSystemFound(std::vector<std::string> ours,
                                        const std::vector<std::string>& system);

// Every name once, with `onePerHost` one name per LAN host (HiSLIP before VXI-11 before a raw
// socket); a name that does not parse is dropped; ordered USB, GPIB, then LAN by address.
std::vector<std::string> mergeFound(std::vector<std::string> names, bool onePerHost = true);

}  // namespace vantrelvisa
