// What `discover` prints of the units it found: the table's columns and the JSON entries.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/DiscoverReport.h"

namespace kestrova::cli {
namespace {

// Builds an identified, updatable unit with fixed maker, model and serial, so rows differ only in
// resource and revision.
DiscoveredUnit unit(const std::string& resource, const std::string& revision) {
    DiscoveredUnit u;
    u.resource = resource;
    u.identified = true;
    u.manufacturer = "Vantrel Technologies";
    u.model = "VX2040";
    u.serial = "SIM0001";
    u.revision = revision;
    u.updatable = true;
    return u;
}

// Every row's fields start where the heading of their column starts, however long the
// field before them is.
TEST(DiscoverTable, LongFieldsNeverRunIntoTheNextColumn) {
    DiscoveredUnit absent;
    absent.resource = "TCPIP0::10.0.0.9::inst0::INSTR";
    absent.message = "VISA error";
    std::ostringstream out;
    printDiscoverTable(out, {unit("TCPIP0::10.0.0.7::hislip0::INSTR", "A.01.00-A.01.00-A.00.01"),
                             unit("GPIB0::5::INSTR", "A.01.00"), absent});
    std::istringstream lines(out.str());
    std::string heading, first, second, third;
    std::getline(lines, heading);
    std::getline(lines, first);
    std::getline(lines, second);
    std::getline(lines, third);
    // Column starts are read from the heading line, so the test holds whatever widths the table
    // picks.
    const size_t revision = heading.find("REVISION"), updatable = heading.find("UPDATABLE");
    ASSERT_NE(revision, std::string::npos);
    ASSERT_NE(updatable, std::string::npos);
    // The revision is 23 characters long, and the padding after it is exactly updatable - revision
    // - 23 spaces. The UPDATABLE column therefore still starts under its heading after the longest
    // field.
    EXPECT_EQ(first.substr(revision),
              "A.01.00-A.01.00-A.00.01" + std::string(updatable - revision - 23, ' ') + "yes");
    EXPECT_EQ(second.substr(updatable), "yes");
    // The manufacturer column starts under MANUFACTURER, even though the resource before it
    // differs in length from row to row.
    EXPECT_EQ(first.find("Vantrel"), heading.find("MANUFACTURER"));
    // An unidentified unit fills the row with its resource, padded to the MANUFACTURER column, and
    // then the message in parentheses.
    EXPECT_EQ(third, absent.resource +
                         std::string(heading.find("MANUFACTURER") - absent.resource.size(), ' ') +
                         "(not identified: VISA error)");
}

TEST(DiscoverJson, UnitsCarryHowTheyWereFound) {
    DiscoveredUnit u = unit("TCPIP0::10.0.0.7::hislip0::INSTR", "A.01.00");
    // Each line names one way the unit was found. The unknown carrier-pigeon kind is dropped, a
    // missing host leaves no host key, and port 99999, out of a port's range, comes back as 0.
    u.found = parseFoundBy(
        "mdns service=_hislip._tcp host=vx2040-sim0001.local port=4880\n"
        "broadcast port=1024\n"
        "carrier-pigeon port=1\n"
        "mdns service=_scpi-raw._tcp port=99999");
    const nlohmann::json expected = nlohmann::json::parse(R"([
        {"by": "mdns", "service": "_hislip._tcp", "host": "vx2040-sim0001.local", "port": 4880},
        {"by": "broadcast", "port": 1024},
        {"by": "mdns", "service": "_scpi-raw._tcp", "port": 0}])");
    EXPECT_EQ(discoveredUnitJson(u, false)["found"], expected);
    EXPECT_EQ(discoveredUnitJson(u, false)["revision"], "A.01.00");
    // With true the entry leaves out identified, but found is kept as in the full entry.
    const nlohmann::json bare = discoveredUnitJson(u, true);
    EXPECT_EQ(bare["found"], expected);
    EXPECT_FALSE(bare.contains("identified"));
    // A library that does not say how: an empty list, not a missing key.
    EXPECT_EQ(discoveredUnitJson(unit("USB0::1::2::S::INSTR", "A"), false)["found"],
              nlohmann::json::array());
}

}  // namespace
}  // namespace kestrova::cli
