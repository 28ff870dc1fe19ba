/*
 * Turns an image check report into a JSON object or into aligned "name: value" lines. Both forms
 * walk the same list of record types. Both print ranges as the first and last address, since a
 * range's end is exclusive.
 */
#include "cli/ImageReportJson.h"

#include <ostream>

namespace kestrova::cli {
namespace {

// The reported record types, with S4 absent; report.records is indexed by type number, so it needs
// at least ten entries.
constexpr int kRecordTypes[] = {0, 1, 2, 3, 5, 6, 7, 8, 9};

// Pads the name so the value starts at column 20. For example, "sha256" (6 characters) gets 13
// spaces after the colon; names of 19 or more characters get one space.
void row(std::ostream& out, const std::string& name, const std::string& value) {
    out << name << ":" << std::string(name.size() < 19 ? 19 - name.size() : 1, ' ') << value
        << "\n";
}

}  // namespace

nlohmann::json imageReportToJson(const ImageReport& report, const std::string& sha256) {
    nlohmann::json records = nlohmann::json::object();
    for (const int type : kRecordTypes) {
        // Appended piece by piece: GCC 12 at -O3 flags literal + temporary (-Wrestrict).
        std::string name = "S";
        name += std::to_string(type);
        // Keys run "S0" to "S9" without "S4", and every key is present even when its count is
        // zero.
        records[name] = report.records[static_cast<std::size_t>(type)];
    }
    nlohmann::json ranges = nlohmann::json::array();
    for (const AddressRange& range : report.ranges) {
        // For example, first 0x100 with end 0x200 gives last 0x1FF and 256 bytes.
        ranges.push_back({{"first", hexAddress(range.first)},
                          {"last", hexAddress(range.end - 1)},
                          {"bytes", range.end - range.first}});
    }
    nlohmann::json fault = nullptr;
    // Fault stays JSON null when the check found none.
    if (report.fault) fault = {{"line", report.fault->line}, {"text", report.fault->text}};
    return {{"passed", report.passed()},
            {"sha256", sha256},
            {"firstLine", report.firstLine},
            {"records", records},
            {"dataBytes", report.dataBytes},
            {"ranges", ranges},
            {"s0Text", report.s0Text ? nlohmann::json(*report.s0Text) : nlohmann::json(nullptr)},
            {"fault", fault},
            {"warnings", report.warnings}};
}

void printImageReport(std::ostream& out, const ImageReport& report, const std::string& sha256) {
    row(out, "sha256", sha256);
    std::string records;
    for (const int type : kRecordTypes) {
        const std::uint64_t count = report.records[static_cast<std::size_t>(type)];
        // Types with no records are left out, for example "S0 1, S3 40, S7 1".
        if (count == 0) continue;
        records +=
            (records.empty() ? "S" : ", S") + std::to_string(type) + " " + std::to_string(count);
    }
    row(out, "image records", records);
    row(out, "image data bytes", std::to_string(report.dataBytes));
    // A scattered image can write thousands of ranges; the line names the first few.
    constexpr std::size_t kRangesShown = 8;
    std::string ranges;
    for (std::size_t i = 0; i < report.ranges.size() && i < kRangesShown; ++i) {
        ranges += (ranges.empty() ? "" : ", ") + hexAddress(report.ranges[i].first) + "-" +
                  hexAddress(report.ranges[i].end - 1);
    }
    // For example, 11 ranges list the first eight and then " and 3 more".
    if (report.ranges.size() > kRangesShown) {
        ranges += " and " + std::to_string(report.ranges.size() - kRangesShown) + " more";
    }
    row(out, "image ranges", ranges);
    for (const std::string& warning : report.warnings) row(out, "image warning", warning);
    if (report.fault) row(out, "image fault", describeImageFault(*report.fault));
}

void printImageWarnings(std::ostream& out, const ImageReport& report) {
    for (const std::string& warning : report.warnings) {
        out << "kestrova-cli: warning: " << warning << "\n";
    }
}

}  // namespace kestrova::cli
