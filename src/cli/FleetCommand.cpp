/*
 * Holds the shared parts of the fleet runs of `update` and `check`: the `--parallel` option, a
 * single check of the firmware file before any child starts, reading the target list, and
 * FleetReport. checkFleetFile builds a Platform from console-side objects (no progress output, no
 * message pump, no wait cursor), so that loadFirmwareFile and imageMayBeSent can run on an
 * UpdateJob. FleetReport prints a line as each target finishes and a summary or one JSON object
 * when `print` is given every outcome.
 */
#include "cli/FleetCommand.h"

#include <iostream>

#include "cli/Commands.h"
#include "cli/ConsoleMessageBoxes.h"
#include "cli/ImageGate.h"
#include "cli/LoadFirmwareFile.h"
#include "cli/TerminalHost.h"
#include "cli/TerminalProgress.h"
#include "cli/UpdateRun.h"
#include "platform/Clock.h"
#include "platform/ModuleLoader.h"
#include "update/UpdateJob.h"

namespace kestrova::cli {
namespace {

// The same value as kExitFileRejected.
constexpr int kExitRejected = 2;

// Turns newlines into spaces so that a finished target stays on one "TARGET: RESULT" line.
// Carriage returns are left as they are.
std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n') c = ' ';
    }
    return text;
}

}  // namespace

void addParallelOption(CLI::App* command, int& parallel) {
    // CLI11 refuses a value outside 1 to 256 while parsing, before any child is started.
    command
        ->add_option("--parallel", parallel,
                     "with several targets, how many run at once (default " +
                         std::to_string(kDefaultParallel) + ")")
        ->type_name("N")
        ->check(CLI::Range(1, 256));
}

void printFleetFileRefusal(std::ostream& out, int status, bool json, const nlohmann::json& dialogs) {
    if (json) {
        // "targets" is an empty array because no child was started.
        printJson(out, {{"targets", nlohmann::json::array()},
                        {"fileRejected", status == kExitFileRejected},
                        {"fileNotOpened", status == kExitCannotOpen},
                        {"dialogs", dialogs}});
    } else {
        out << (status == kExitCannotOpen ? "not opened\n" : "rejected\n");
    }
}

int checkFleetFile(const std::string& filePath, const std::string& expectedSha256,
                   platform::MessageBoxes& boxes) {
    TerminalProgressWindows noProgress(std::cerr, false);
    NoMessagePump pump;
    platform::SteadyClock clock;
    platform::SystemModuleLoader loader;
    NoWaitCursor cursor;
    CommandLineProgramInfo program(false);
    // host keeps only pointers to these locals, so job must not outlive this function.
    platform::Platform host;
    host.messageBoxes = &boxes;
    host.progressWindows = &noProgress;
    host.pump = &pump;
    host.clock = &clock;
    host.moduleLoader = &loader;
    host.waitCursor = &cursor;
    host.program = &program;
    UpdateJob job(host);
    // A nonzero status from loadFirmwareFile is passed back unchanged.
    if (const int status = loadFirmwareFile(job, filePath, boxes); status != 0) return status;
    std::string result;
    // A false answer from imageMayBeSent becomes status 2.
    return imageMayBeSent(filePath, job.header, expectedSha256, boxes, result) ? 0 : kExitRejected;
}

bool fleetTargets(const TargetOptions& options, std::vector<FleetTarget>& targets, int& exitCode) {
    std::string error;
    // On failure, options.fleet sets exitCode itself, and the message it fills is printed here.
    if (!options.fleet(targets, exitCode, error)) {
        std::cerr << "kestrova-cli: " << error << std::endl;
        return false;
    }
    // A list that parsed but names nothing counts as a usage error (64).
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
    // A failure text, set when there is no usable report, takes the place of the child's own
    // result.
    if (!outcome.failure.empty()) return outcome.failure;
    return resultText_(outcome.report);
}

void FleetReport::finished(const FleetOutcome& outcome) {
    // In JSON mode nothing is printed per target; everything waits for `print`.
    if (json_) return;
    out_ << outcome.target << ": " << oneLine(resultOf(outcome)) << std::endl;
}

int FleetReport::print(const std::vector<FleetOutcome>& outcomes) {
    nlohmann::json list = nlohmann::json::array();
    int succeeded = 0;
    int notStarted = 0;
    bool interrupted = false;
    for (const auto& outcome : outcomes) {
        const bool success = outcome.exitCode == 0;
        if (success) ++succeeded;
        if (!outcome.started) ++notStarted;
        // A crashed child's report is null. The is_object test comes first because value() throws
        // on anything that is not an object.
        if (outcome.report.is_object() && outcome.report.value("interrupted", false)) {
            interrupted = true;
        }
        list.push_back({{"target", outcome.target},
                        {"exitCode", outcome.exitCode},
                        {"success", success},
                        {"result", resultOf(outcome)},
                        {"report", outcome.report}});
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
    } else {
        out_ << succeeded << " of " << total << " targets succeeded";
        if (notStarted > 0) out_ << ", " << notStarted << " not started";
        out_ << "\n";
    }
    // Flushed so that the summary is out before the caller exits with the status.
    out_.flush();
    // A target that was not started also makes the status 1.
    return succeeded == total ? 0 : 1;
}

}  // namespace kestrova::cli
