#include <deque>
#include <iostream>
#include <memory>
#include <string>

#include "cli/CalibrationCsv.h"
#include "cli/Commands.h"
#include "cli/NumberChecks.h"
#include "cli/ConsoleMessageBoxes.h"
#include "cli/HistoryFile.h"
#include "cli/HistoryPath.h"

namespace kestrova::cli {
namespace {

struct HistoryOptions {
    bool json = false;
    bool csv = false;
    std::string serial;
    std::size_t limit = 0;  // 0: every record
};

// The text of a field, or "" when the record lacks it or holds something else there.
std::string field(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return {};
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

bool flag(const nlohmann::json& record, const char* name) {
    const auto found = record.find(name);
    return found != record.end() && found->is_boolean() && found->get<bool>();
}

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

// START  MODEL SERIAL  REVISION -> IMAGEREV  FILE  OUTCOME: RESULT
void printRecord(std::ostream& out, const nlohmann::json& record) {
    const nlohmann::json unit = record.contains("unitBefore") ? record["unitBefore"] : nullptr;
    const std::string outcome = flag(record, "success")       ? "updated"
                                : flag(record, "interrupted") ? "interrupted"
                                                              : "not updated";
    std::string before = field(unit, "revision");
    if (!field(unit, "revision2").empty()) before += "/" + field(unit, "revision2");
    const std::string who = unit.is_object()
                                ? field(unit, "model") + " " + field(unit, "serial") + "  " + before
                                : "(no unit reached)";
    out << field(record, "startTime") << "  " << who << " -> " << field(record, "imagerev") << "  "
        << field(record, "filePath") << "  " << outcome << ": " << oneLine(field(record, "result"))
        << "\n";
}

int runHistory(const HistoryOptions& options) {
    const std::string path = historyFilePath();
    std::deque<nlohmann::json> kept;
    const HistoryScan scan = scanHistory(path, [&](const nlohmann::json& record) {
        if (!options.serial.empty()) {
            const nlohmann::json unit =
                record.contains("unitBefore") ? record["unitBefore"] : nullptr;
            if (field(unit, "serial") != options.serial) return;
        }
        kept.push_back(record);
        if (options.limit > 0 && kept.size() > options.limit) kept.pop_front();
    });
    if (scan.damagedLines > 0) {
        std::cerr << "kestrova-cli: skipped " << scan.damagedLines << " damaged line"
                  << (scan.damagedLines == 1 ? "" : "s") << " of " << path << std::endl;
    }
    if (options.json) {
        nlohmann::json records = nlohmann::json::array();
        for (auto& record : kept) records.push_back(std::move(record));
        printJson(
            std::cout,
            {{"path", path}, {"records", std::move(records)}, {"damagedLines", scan.damagedLines}});
    } else if (options.csv) {
        std::cout << kCalibrationCsvHeader << "\n";
        for (const auto& record : kept) std::cout << calibrationCsvLine(record) << "\n";
    } else if (!scan.opened) {
        std::cout << "no update history (" << (path.empty() ? "no home folder" : path) << ")\n";
    } else {
        for (const auto& record : kept) printRecord(std::cout, record);
    }
    return 0;
}

}  // namespace

void addHistoryCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand("history", "list the updates this user ran, oldest first");
    auto options = std::make_shared<HistoryOptions>();
    command->add_flag("--json", options->json,
                      "print one JSON object: path, records (as stored), damagedLines");
    command
        ->add_flag("--csv", options->csv,
                   "print the calibration-lab record as CSV: date, station, resource, model, "
                   "serial, before, after, file, sha256, outcome, operator")
        ->excludes("--json");
    command->add_option("--serial", options->serial,
                        "only the updates of the unit with this serial number");
    command->add_option("--limit", options->limit, "only the last N updates")
        ->check(wholeNumberFrom(1));
    command->footer(
        "Every `update` run that gets past the file check appends one JSON line to "
#ifdef _WIN32
        "%LOCALAPPDATA%\\kestrova\\history.jsonl, "
#else
        "$XDG_STATE_HOME/kestrova/history.jsonl (~/.local/state/kestrova/history.jsonl when "
        "XDG_STATE_HOME is not set), "
#endif
        "unless --no-history is given. A damaged line is skipped "
        "with a note on standard error. Exit status: 0, 64 usage error.");
    command->callback([&exitCode, options] { exitCode = runHistory(*options); });
}

}  // namespace kestrova::cli
