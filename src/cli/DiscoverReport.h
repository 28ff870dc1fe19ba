#pragma once

#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrova::cli {

// One way a unit was found: "broadcast" (VXI-11 portmapper) or "mdns" (DNS-SD, with its
// service type and host name), and the port it named.
struct FoundBy {
    std::string by;
    std::string service;
    std::string host;
    std::uint16_t port = 0;
};

// One unit found, and what its *idn? reply said.
struct DiscoveredUnit {
    std::string resource;
    std::vector<FoundBy> found;  // empty when the library does not say (USB, GPIB)
    bool identified = false;
    std::string manufacturer;
    std::string model;
    std::string serial;
    std::string revision;
    bool updatable = false;  // one of the maker's instruments
    std::string message;     // why it could not be identified
};

// The ways libvantrelvisa names for a found resource, one a line: "broadcast port=1024",
// "mdns service=_hislip._tcp host=unit.local port=4880". Lines and words it does not know
// are skipped.
std::vector<FoundBy> parseFoundBy(const std::string& origin);

// The units as a table: one row each, every column as wide as its widest text.
void printDiscoverTable(std::ostream& out, const std::vector<DiscoveredUnit>& units);

// A unit for `discover --json`; with `resourcesOnly` the resource and how it was found only.
nlohmann::json discoveredUnitJson(const DiscoveredUnit& unit, bool resourcesOnly);

}  // namespace kestrova::cli
