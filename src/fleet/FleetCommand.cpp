/*
 * Supports the fleet form of the command line. It provides option helpers for --parallel and a
 * hidden progress option, a single check of the firmware file made before any target runs, and
 * reading of the target list. FleetReport gathers each target's progress and outcome. It either
 * prints one line per finished target, or, after showLive, drives a FleetTerminalView redrawn on
 * tick() and ends with a summary table. print() writes JSON or text totals and returns the exit
 * status. showLiveOnTerminal decides whether the live view is used.
 */
#include "fleet/FleetCommand.h"

#include <cstdlib>
#include <iostream>

#include "cli/CommandHost.h"
#include "cli/Commands.h"
#include "cli/CompletenessNote.h"
#include "cli/ConsoleMessageBoxes.h"
#include "cli/ImageGate.h"
#include "cli/ImageReportJson.h"
#include "cli/LoadFirmwareFile.h"
#include "cli/NumberChecks.h"
#include "cli/TerminalHost.h"
#include "cli/TerminalProgress.h"
#include "cli/TerminalText.h"
#include "cli/UpdateRun.h"
#include "platform/ModuleLoader.h"
#include "platform/Terminal.h"
#include "update/UpdateJob.h"

namespace kestrova::cli {

void addParallelOption(CLI::App* command, int& parallel) {
    command
        ->add_option("--parallel", parallel,
                     "with several targets, how many run at once (default " +
                         std::to_string(kDefaultParallel) + ")")
        ->type_name("N")
        ->check(cli::wholeNumberFrom(1, 256));
}

void addProgressChannelOption(CLI::App* command, long long& end) {
    // An empty group hides the option from help, and values outside 0 to kFleetProgressEndMax are
    // refused.
    command->add_option(kFleetProgressOption, end)
        ->check(CLI::Range(0LL, kFleetProgressEndMax))
        ->group("");
}

void printFleetFileRefusal(std::ostream& out, int status, bool json,
                           const nlohmann::json& dialogs) {
    if (json) {
        // The refusal uses the same top-level targets key as print()'s output, with an empty list.
        printJson(out, {{"targets", nlohmann::json::array()},
                        {"fileRejected", status == kExitFileRejected},
                        {"fileNotOpened", status == kExitCannotOpen},
                        {"dialogs", dialogs}});
    } else {
        // Any status other than kExitCannotOpen prints as rejected.
        out << (status == kExitCannotOpen ? "not opened\n" : "rejected\n");
    }
}

int checkFleetFile(const std::string& filePath, const std::string& expectedSha256,
                   platform::MessageBoxes& boxes, std::string& digest, CheckedImage* checked) {
    // digest stays empty on every path that does not return 0.
    digest.clear();
    TerminalProgressWindows noProgress(std::cerr, false);
    platform::SystemModuleLoader loader;
    CommandHost command(loader, false);
    platform::Platform& host = command.platform;
    host.messageBoxes = &boxes;
    host.progressWindows = &noProgress;
    UpdateJob job(host);
    // A nonzero load status is passed back unchanged, so callers can tell a file not opened from
    // one rejected.
    if (const int status = loadFirmwareFile(job, filePath, boxes); status != 0) return status;
    std::string result;
    if (!imageMayBeSent(job, expectedSha256, boxes, result)) return kExitFileRejected;
    digest = job.image.sha256();
    // checked may be nullptr, which skips the copy.
    if (checked) *checked = checkedImageOf(job.image);
    // Said once here: the targets take this check instead of one of their own.
    printImageWarnings(std::cerr, job.image.report());
    noteCompleteness(std::cerr, job.header, expectedSha256);
    return 0;
}

bool fleetTargets(const TargetOptions& options, std::vector<FleetTarget>& targets, int& exitCode) {
    std::string error;
    if (!options.fleet(targets, exitCode, error)) {
        // On this path exitCode keeps whatever options.fleet set.
        std::cerr << "kestrova-cli: " << terminalLine(error) << std::endl;
        return false;
    }
    if (targets.empty()) {
        std::cerr << "kestrova-cli: the target list names no target" << std::endl;
        exitCode = kExitUsage;
        return false;
    }
    return true;
}

FleetReport::FleetReport(std::ostream& out, bool json,
                         std::function<std::string(const nlohmann::json&)> resultText)
    : out_(out), json_(json), resultText_(std::move(resultText)) {}

std::string FleetReport::resultOf(const FleetOutcome& outcome) const {
    // A failure text set on the outcome wins over the text made from its report.
    if (!outcome.failure.empty()) return outcome.failure;
    return resultText_(outcome.report);
}

void FleetReport::showLive(std::vector<std::string> targets, std::function<TerminalSize()> size) {
    targets_ = std::move(targets);
    size_ = std::move(size);
    view_ = std::make_unique<FleetTerminalView>(out_, size_);
    // From now on finished() prints no lines and print() shows the table; start_ is where the
    // table's elapsed time counts from.
    start_ = std::chrono::steady_clock::now();
}

void FleetReport::started(std::size_t index) {
    // An index beyond the names given to showLive is ignored.
    if (view_ && index < targets_.size()) {
        view_->started(index, targets_[index], std::chrono::steady_clock::now());
    }
}

void FleetReport::progressed(std::size_t index, const FleetProgress& progress) {
    if (view_) view_->progressed(index, progress, std::chrono::steady_clock::now());
    // reported_ grows to cover any index, so targets may report in any order.
    if (index >= reported_.size()) reported_.resize(index + 1);
    FleetProgress& last = reported_[index];
    last.phase = progress.phase;
    // A negative sent carries only a phase, so the last byte counts are kept and a later phase
    // without counts still shows them.
    if (progress.sent >= 0) {
        last.sent = progress.sent;
        last.total = progress.total;
    }
}

nlohmann::json FleetReport::progressOf(std::size_t index) const {
    // A target that never reported gives JSON null.
    if (index >= reported_.size() || reported_[index].phase.empty()) return nullptr;
    const FleetProgress& last = reported_[index];
    nlohmann::json object{{"phase", last.phase}};
    if (last.sent >= 0) {
        object["sent"] = last.sent;
        object["total"] = last.total;
    }
    return object;
}

void FleetReport::tick() {
    if (view_) view_->redraw(std::chrono::steady_clock::now());
}

void FleetReport::finished(const FleetOutcome& outcome) {
    // With the live view the row is updated in place; in JSON mode nothing is printed until
    // print().
    if (view_) {
        view_->finished(outcome.index);
        return;
    }
    if (json_) return;
    out_ << terminalLine(outcome.target + ": " + resultOf(outcome)) << std::endl;
}

void FleetReport::printTable(const std::vector<FleetOutcome>& outcomes, int succeeded,
                             int notStarted) {
    // Only print() calls this, and only when view_ is set.
    view_->clear();
    std::vector<FleetSummaryRow> rows;
    for (const auto& outcome : outcomes) {
        FleetSummaryRow row;
        row.target = outcome.target;
        row.seconds = outcome.seconds;
        row.outcome = terminalLine(resultOf(outcome));
        const std::string kind =
            outcome.report.is_object() ? outcome.report.value("outcome", std::string()) : "";
        // The order matters: success, then not started, then interrupted, then cancelled or
        // refused, else failed. For example, an interrupted run whose report also says cancelled
        // shows as interrupted.
        if (outcome.exitCode == 0) {
            row.result = "ok";
        } else if (!outcome.started) {
            row.result = "not started";
        } else if (outcome.report.is_object() && outcome.report.value("interrupted", false)) {
            row.result = "interrupted";
        } else if (kind == "cancelled" || kind == "refused") {
            row.result = kind;
        } else {
            row.result = "failed";
        }
        rows.push_back(std::move(row));
    }
    printFleetSummary(out_, size_().columns, rows);
    const int total = static_cast<int>(outcomes.size());
    // Failed is what remains after successes and targets not started: 10 targets, 7 ok and 1 not
    // started give 2 failed.
    const int failed = total - succeeded - notStarted;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    out_ << succeeded << " of " << total << " targets succeeded";
    if (failed > 0) out_ << ", " << failed << " failed";
    if (notStarted > 0) out_ << ", " << notStarted << " not started";
    out_ << " in " << clockText(seconds) << "\n";
}

int FleetReport::print(const std::vector<FleetOutcome>& outcomes) {
    nlohmann::json list = nlohmann::json::array();
    int succeeded = 0;
    int notStarted = 0;
    bool interrupted = false;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const FleetOutcome& outcome = outcomes[i];
        const bool success = outcome.exitCode == 0;
        if (success) ++succeeded;
        if (!outcome.started) ++notStarted;
        // One interrupted report is enough to mark the totals interrupted.
        if (outcome.report.is_object() && outcome.report.value("interrupted", false)) {
            interrupted = true;
        }
        list.push_back({{"target", outcome.target},
                        {"exitCode", outcome.exitCode},
                        {"success", success},
                        {"result", resultOf(outcome)},
                        {"report", outcome.report},
                        {"progress", progressOf(i)}});
    }
    const int total = static_cast<int>(outcomes.size());
    if (json_) {
        printJson(out_, {{"targets", list},
                         {"totals",
                          {{"targets", total},
                           {"succeeded", succeeded},
                           {"failed", total - succeeded - notStarted},
                           {"notStarted", notStarted},
                           {"interrupted", interrupted}}}});
    } else if (view_) {
        printTable(outcomes, succeeded, notStarted);
    } else {
        // Unlike the table and JSON, this plain summary leaves out the failed count.
        out_ << succeeded << " of " << total << " targets succeeded";
        if (notStarted > 0) out_ << ", " << notStarted << " not started";
        out_ << "\n";
    }
    out_.flush();
    // The status is 1 whenever any target did not succeed, including targets that never started.
    return succeeded == total ? 0 : 1;
}

// A terminal that declares it cannot move the cursor (TERM=dumb: an editor's shell buffer, a
// serial console) gets the plain lines instead of lines redrawn in place.
bool terminalMovesCursor() {
    const char* term = std::getenv("TERM");
    // An unset TERM counts as a terminal that can move the cursor.
    return !(term && std::string(term) == "dumb");
}

void showLiveOnTerminal(FleetReport& report, bool json, const std::vector<FleetTarget>& targets) {
    // JSON output, output that is not a terminal, or a dumb terminal leave the report printing
    // plain lines.
    if (json || !platform::isTerminal(platform::StandardStream::output) || !terminalMovesCursor())
        return;
    std::vector<std::string> names;
    names.reserve(targets.size());
    for (const auto& target : targets) names.push_back(target.name);
    // The lambda asks for the size on each call, so a resized terminal is followed.
    report.showLive(std::move(names), [] { return outputTerminalSize(); });
}

}  // namespace kestrova::cli
