/*
 * Adds the `history` subcommand, which lists the update runs recorded in this user's history file.
 * scanHistory hands each stored record first to the `--serial` filter and then to RunList, which
 * keeps one record per run and applies `--limit` as records arrive, so memory stays within the
 * limit. The kept runs are printed as one JSON object, as calibration CSV lines, or as one masked
 * text line each. A refused file and any damaged lines are reported on standard error, and
 * runHistory returns 0 in every case.
 */
#include <iostream>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "cli/CalibrationCsv.h"
#include "cli/Commands.h"
#include "cli/ConsoleMessageBoxes.h"
#include "cli/NumberChecks.h"
#include "cli/TerminalText.h"
#include "history/HistoryFile.h"
#include "history/HistoryPath.h"
#include "history/RunRecorder.h"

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
    // A non-object, such as the null used when a record has no unitBefore, gives "" for every
    // name.
    if (!object.is_object()) return {};
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

bool flag(const nlohmann::json& record, const char* name) {
    const auto found = record.find(name);
    // Only a JSON true counts. The string "true" or the number 1 give false.
    return found != record.end() && found->is_boolean() && found->get<bool>();
}

bool startedOnly(const nlohmann::json& record) {
    return field(record, "record") == history::kStartedRecord;
}

// What a run without its ended record may have left behind.
constexpr const char* kUnfinishedRun =
    "interrupted or killed \u2014 the unit may be in update mode";

// START  MODEL SERIAL  REVISION -> IMAGEREV  FILE  OUTCOME: RESULT
// Every text in it came from a unit or a file: shown with its control characters masked.
void printRecord(std::ostream& out, const nlohmann::json& record) {
    // contains is tested first because operator[] on a const json with a missing key is undefined
    // behaviour in nlohmann::json.
    const nlohmann::json unit = record.contains("unitBefore") ? record["unitBefore"] : nullptr;
    std::string before = field(unit, "revision");
    // A second revision is appended after a slash: revision "1.2" with revision2 "0.9" gives
    // "1.2/0.9".
    if (!field(unit, "revision2").empty()) before += "/" + field(unit, "revision2");
    const std::string who = unit.is_object()
                                ? field(unit, "model") + " " + field(unit, "serial") + "  " + before
                                : "(no unit reached)";
    std::string outcome;
    if (startedOnly(record)) {
        // A started record whose bytesSent is missing or not an integer says that the amount sent
        // is not known.
        const auto sent = record.find("bytesSent");
        outcome = std::string(kUnfinishedRun) + " (" +
                  (sent != record.end() && sent->is_number_integer()
                       ? std::to_string(sent->get<long long>()) + " bytes sent"
                       : std::string("how much was sent is not known")) +
                  ")";
    } else {
        // success is tested before interrupted, so a record that has both shows as updated.
        outcome = (flag(record, "success")       ? "updated"
                   : flag(record, "interrupted") ? "interrupted"
                                                 : "not updated") +
                  std::string(": ") + field(record, "result");
    }
    out << terminalLine(field(record, "startTime") + "  " + who + " -> " +
                        field(record, "imagerev") + "  " + field(record, "filePath") + "  " +
                        outcome)
        << "\n";
}

// The runs of the history, oldest first, at most `limit` of them (0: all): a run's ended
// record stands for the run; its started record only while no ended one came, so that a run
// that was interrupted or killed shows as such. Records without a run id (older versions)
// are runs of their own.
class RunList {
  public:
    explicit RunList(std::size_t limit) : limit_(limit) {}

    // A run's ended record removes its started record and is appended at the back. The run
    // therefore takes the place of its end, not its start: started r1, started r2, ended r1 leaves
    // r2 then r1.
    void add(const nlohmann::json& record) {
        const std::string run = field(record, "runId");
        if (!run.empty()) {
            if (const auto open = open_.find(run); open != open_.end()) {
                // Erasing through the stored iterator is possible because std::list iterators to
                // other elements stay valid across push_back and erase.
                runs_.erase(open->second);
                open_.erase(open);
            }
        }
        runs_.push_back(record);
        // Only started records are tracked. An ended record that arrives with no started one
        // before it is simply kept, and a second started record for the same run replaces the
        // first through the erase above.
        if (!run.empty() && startedOnly(record)) open_[run] = std::prev(runs_.end());
        // When over the limit, the oldest run is dropped, and its runId is removed from open_ so
        // that open_ never holds an iterator to an erased element. A record without a runId has ""
        // as its id, which open_ never holds, so that erase does nothing.
        if (limit_ > 0 && runs_.size() > limit_) {
            open_.erase(field(runs_.front(), "runId"));
            runs_.pop_front();
        }
    }

    std::list<nlohmann::json>& runs() { return runs_; }

  private:
    std::size_t limit_;
    std::list<nlohmann::json> runs_;
    // The runs whose started record came without an ended one yet.
    std::unordered_map<std::string, std::list<nlohmann::json>::iterator> open_;
};

int runHistory(const HistoryOptions& options) {
    const std::string path = history::historyFilePath();
    RunList list(options.limit);
    // With `--serial`, a record with no unitBefore or no serial never matches, so runs that
    // reached no unit are left out.
    const history::HistoryScan scan = history::scanHistory(path, [&](const nlohmann::json& record) {
        if (!options.serial.empty()) {
            const nlohmann::json unit =
                record.contains("unitBefore") ? record["unitBefore"] : nullptr;
            if (field(unit, "serial") != options.serial) return;
        }
        list.add(record);
    });
    // A refused file is only reported here; the output below still follows, as an empty listing.
    if (!scan.refusal.empty()) {
        std::cerr << "kestrova-cli: the update history was not read: " << terminalLine(scan.refusal)
                  << std::endl;
    }
    std::list<nlohmann::json>& kept = list.runs();
    // The singular or plural form of "line" follows the count: 1 gives "line", 2 gives "lines".
    if (scan.damagedLines > 0) {
        std::cerr << "kestrova-cli: skipped " << scan.damagedLines << " damaged line"
                  << (scan.damagedLines == 1 ? "" : "s") << " of " << terminalLine(path)
                  << std::endl;
    }
    if (options.json) {
        nlohmann::json records = nlohmann::json::array();
        // Records are moved out of the list, which is not used after this.
        for (auto& record : kept) records.push_back(std::move(record));
        printJson(
            std::cout,
            {{"path", path}, {"records", std::move(records)}, {"damagedLines", scan.damagedLines}});
    } else if (options.csv) {
        // The CSV header is printed even when there is no history file, so the output is always a
        // valid CSV.
        std::cout << kCalibrationCsvHeader << "\n";
        for (const auto& record : kept) std::cout << calibrationCsvLine(record) << "\n";
    } else if (!scan.opened) {
        // An empty path is shown as "no home folder". This message appears only in text mode; JSON
        // and CSV report an empty history their own way.
        std::cout << "no update history (" << (path.empty() ? "no home folder" : terminalLine(path))
                  << ")\n";
    } else {
        for (const auto& record : kept) printRecord(std::cout, record);
    }
    // Damaged lines and a refused file do not change the exit status.
    return 0;
}

}  // namespace

void addHistoryCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand("history", "list the updates this user ran, oldest first");
    auto options = std::make_shared<HistoryOptions>();
    command->add_flag("--json", options->json,
                      "print one JSON object: path, records (as stored, one a run: its ended "
                      "record, or its started record when it has none), damagedLines");
    command
        ->add_flag("--csv", options->csv,
                   "print the calibration-lab record as CSV: date, station, resource, model, "
                   "serial, before, after, file, sha256, outcome, operator")
        ->excludes("--json");
    command->add_option("--serial", options->serial,
                        "only the updates of the unit with this serial number");
    // wholeNumberFrom(1) refuses 0 on the command line, so the "every record" meaning of 0 comes
    // only from the default.
    command->add_option("--limit", options->limit, "only the last N updates (runs)")
        ->check(wholeNumberFrom(1));
    command->footer(
        "Every `update` run that gets past the file check, and every update from the wizard, "
        "appends JSON lines to "
#ifdef _WIN32
        "%LOCALAPPDATA%\\kestrova\\history.jsonl, "
#else
        "$XDG_STATE_HOME/kestrova/history.jsonl (~/.local/state/kestrova/history.jsonl when "
        "XDG_STATE_HOME is not set), "
#endif
        "unless --no-history is given: a started record just before the first command that "
        "changes the unit, an ended record when the run is over, both with the run's id "
        "(runId). A run listed as \"interrupted or killed\" has no ended record: the program "
        "was killed or the machine stopped while the unit may have been in update mode; run "
        "the update again. A damaged line is skipped with a note on standard error; a path "
        "that is not a regular file (a link, a FIFO, a folder) is neither read nor written. "
        "Exit status: 0, 64 usage error.");
    // exitCode is captured by reference and set when CLI11 runs the callback during parsing.
    command->callback([&exitCode, options] { exitCode = runHistory(*options); });
}

}  // namespace kestrova::cli
