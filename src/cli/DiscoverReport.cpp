/*
 * Covers the reporting side of discover. It parses the back end's multi-line found-by text into
 * FoundBy records, prints units as a padded text table with masked network text, and builds each
 * unit's JSON entry. The table and the JSON read the same DiscoveredUnit fields. Units that were
 * not identified show only their resource and message in the table, and in JSON they add a message
 * after empty identity fields.
 */
#include "cli/DiscoverReport.h"

#include <algorithm>
#include <charconv>
#include <iomanip>
#include <ostream>
#include <sstream>

#include "cli/TerminalText.h"

namespace kestrova::cli {

std::vector<FoundBy> parseFoundBy(const std::string& origin) {
    std::vector<FoundBy> ways;
    std::istringstream lines(origin);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        FoundBy way;
        // Each line must start with "broadcast" or "mdns"; lines naming any other way are skipped
        // entirely. The remaining words are key=value pairs, and words without '=' or with an
        // unknown key are ignored.
        if (!(words >> way.by) || (way.by != "broadcast" && way.by != "mdns")) continue;
        for (std::string word; words >> word;) {
            const auto equals = word.find('=');
            if (equals == std::string::npos) continue;
            const std::string key = word.substr(0, equals), value = word.substr(equals + 1);
            if (key == "service") {
                way.service = value;
            } else if (key == "host") {
                way.host = value;
            } else if (key == "port") {
                unsigned port = 0;
                const auto [end, error] =
                    std::from_chars(value.data(), value.data() + value.size(), port);
                // The port must be all digits and fit in 16 bits. "port=1024" sets 1024, while
                // "port=70000" or "port=12a" leaves the port at its default.
                if (error == std::errc() && end == value.data() + value.size() && port <= 0xFFFF)
                    way.port = static_cast<std::uint16_t>(port);
            }
        }
        ways.push_back(std::move(way));
    }
    return ways;
}

void printDiscoverTable(std::ostream& out, const std::vector<DiscoveredUnit>& units) {
    const char* headings[] = {"RESOURCE", "MANUFACTURER", "MODEL", "SERIAL", "REVISION"};
    // Names and identities came from the network: shown with control characters masked,
    // and the columns measured on what is shown.
    auto fields = [](const DiscoveredUnit& unit) {
        return std::vector<std::string>{terminalLine(unit.resource),
                                        terminalLine(unit.manufacturer), terminalLine(unit.model),
                                        terminalLine(unit.serial), terminalLine(unit.revision)};
    };
    // Two blanks between columns, however long a field is: a long revision never runs into
    // the next column.
    std::vector<std::size_t> widths;
    // Every column starts at its heading width plus two blanks: "MODEL" gives 7, and
    // "MANUFACTURER" gives 14.
    for (const char* heading : headings) widths.push_back(std::string(heading).size() + 2);
    for (const auto& unit : units) {
        const auto texts = fields(unit);
        // A unit that was not identified only widens the RESOURCE column, because its row prints
        // just the resource and its message.
        const std::size_t shown = unit.identified ? texts.size() : 1;
        for (std::size_t i = 0; i < shown; ++i)
            widths[i] = std::max(widths[i], texts[i].size() + 2);
    }
    out << std::left;
    for (std::size_t i = 0; i < widths.size(); ++i)
        out << std::setw(static_cast<int>(widths[i])) << headings[i];
    // The last column has no width, so it needs no padding.
    out << "UPDATABLE\n";
    for (const auto& unit : units) {
        const auto texts = fields(unit);
        out << std::setw(static_cast<int>(widths[0])) << texts[0];
        if (!unit.identified) {
            out << "(not identified: " << terminalLine(unit.message) << ")\n";
            continue;
        }
        for (std::size_t i = 1; i < texts.size(); ++i)
            out << std::setw(static_cast<int>(widths[i])) << texts[i];
        out << (unit.updatable ? "yes" : "no") << "\n";
    }
}

nlohmann::json discoveredUnitJson(const DiscoveredUnit& unit, bool resourcesOnly) {
    nlohmann::json entry = {{"resource", unit.resource}};
    nlohmann::json found = nlohmann::json::array();
    for (const auto& way : unit.found) {
        nlohmann::json item = {{"by", way.by}, {"port", way.port}};
        // Service and host are included only when present. Port is always written, even when the
        // line had none.
        if (!way.service.empty()) item["service"] = way.service;
        if (!way.host.empty()) item["host"] = way.host;
        found.push_back(std::move(item));
    }
    entry["found"] = std::move(found);
    // For --resources, the entry stops at resource and found.
    if (resourcesOnly) return entry;
    entry["identified"] = unit.identified;
    entry["manufacturer"] = unit.manufacturer;
    entry["model"] = unit.model;
    entry["serial"] = unit.serial;
    entry["revision"] = unit.revision;
    entry["updatable"] = unit.updatable;
    // Identity fields are written even when empty, so every identified entry has the same keys.
    // The message is added only when identification failed.
    if (!unit.identified) entry["message"] = unit.message;
    return entry;
}

}  // namespace kestrova::cli
