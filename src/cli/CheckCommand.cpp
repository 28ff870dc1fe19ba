/*
 * Implements the check subcommand: load and vet a firmware file, connect to one instrument, run
 * the same compatibility checks as an update, then report in text or JSON through the exit status.
 * runCheck walks a fixed order (load file, image gate, target present, unit checks), and the first
 * failing step sets the exit status and skips the rest. With several targets, runCheckFleet checks
 * the file once and then runs `check` in child processes, summarising each child's JSON into one
 * line. addCheckCommand stores the options in a shared CheckOptions that the parse callback reads
 * once parsing is done.
 */
#include <iostream>
#include <memory>
#include <string>

#include "cli/CommandHost.h"
#include "cli/Commands.h"
#include "cli/CompletenessNote.h"
#include "cli/ConsoleMessageBoxes.h"
#include "cli/ImageGate.h"
#include "cli/ImageReportJson.h"
#include "cli/LoadFirmwareFile.h"
#include "cli/OutputLevel.h"
#include "cli/TargetOptions.h"
#include "cli/TerminalHost.h"
#include "cli/TerminalProgress.h"
#include "cli/TerminalText.h"
#include "cli/UpdateAnswers.h"
#include "cli/VisaTrace.h"
#include "fleet/FleetCommand.h"
#include "history/IdentityJson.h"
#include "update/OutcomeTexts.h"
#include "update/TextRules.h"
#include "update/UnitCheck.h"

namespace kestrova::cli {
namespace {

// Statuses owned by this command. kExitUsage, kExitCannotOpen and kExitCannotCreate come from the
// shared command headers.
constexpr int kExitCompatible = 0;
constexpr int kExitNotCompatible = 1;
constexpr int kExitFileRejected = 2;

// Filled by the CLI parser; shared_ptr-owned so it outlives addCheckCommand and is still valid
// when the callback runs.
struct CheckOptions {
    std::string filePath;
    TargetOptions target;
    bool allowOlder = false;
    bool json = false;
    int parallel = kDefaultParallel;
    long long progressEnd = -1;
    std::string tracePath;
};

// Newer breaks out to the final return, so any value not listed there is also named "newer".
const char* orderName(RevisionOrder order) {
    switch (order) {
        case RevisionOrder::Older:
            return "older";
        case RevisionOrder::Same:
            return "same";
        case RevisionOrder::Newer:
            break;
    }
    return "newer";
}

// An unconnected result prints only its message. --quiet drops the identity block but never the
// verdict line. Example: "file: 2.0, older than the unit's 2.1", or "same as" when the revisions
// match.
void printText(std::ostream& out, const UpdateJob& job, const UnitCheckResult& result) {
    if (!result.connected) {
        out << terminalText(result.message) << "\n";
        return;
    }
    // Every value here came from the unit or the file: shown with control characters masked.
    const IdentifiedUnit& unit = job.unitBefore;
    if (!quiet())
        out << "model:        " << terminalLine(unit.model) << "\n"
            << "serial:       " << terminalLine(unit.serial) << "\n"
            << "revision:     " << terminalLine(unit.revision) << "\n"
            << "revision2:    " << terminalLine(unit.revision2) << "\n"
            << "file:         " << terminalLine(job.header.imagerev) << ", "
            << orderName(result.order) << (result.order == RevisionOrder::Same ? " as" : " than")
            << " the unit's " << terminalLine(result.unitRevision) << "\n";
    if (result.compatible) {
        out << "compatible\n";
    } else {
        out << "not compatible: " << terminalText(result.message) << "\n";
    }
}

// Only the last branch connects to the instrument. If an earlier branch fails, result keeps its
// defaults (not connected, empty message), and the JSON output reflects that.
int runCheck(const CheckOptions& options, const Target& target) {
    UpdateFlags flags;
    flags.allowOlder = options.allowOlder;
    // allowOlder makes the boxes answer OK to the older-firmware question instead of refusing.
    UpdateMessageBoxes boxes(std::cerr, flags, false);
    TerminalProgressWindows noProgress(std::cerr, false);
    TracingModuleLoader loader;
    CommandHost command(loader, false);
    platform::Platform& host = command.platform;
    host.messageBoxes = &boxes;
    host.progressWindows = &noProgress;
    VerboseSteps steps(std::cerr, nullptr, &noProgress);
    // The step lines are routed to the host only under --verbose.
    if (verbose()) host.activity = &steps;
    FleetProgressChannel(options.progressEnd).phase("checking");

    UpdateJob job(host);
    job.commMethod = target.commMethod;
    UnitCheckResult result;
    int exitCode = kExitNotCompatible;
    std::string rejection;
    // Stays true unless the completeness check runs and reports otherwise.
    bool proven = true;
    // A non-zero load status becomes the exit status as it is, for example kExitCannotOpen, which
    // prints "not opened" below.
    if (const int fileStatus = loadFirmwareFile(job, options.filePath, boxes); fileStatus != 0) {
        exitCode = fileStatus;
    } else if (!imageMayBeSent(job, "", boxes, rejection)) {
        exitCode = kExitFileRejected;
    } else if (!targetPresent(target, boxes)) {
        exitCode = kExitUsage;
    } else {
        printImageWarnings(notices(std::cerr), job.image.report());

        proven = noteCompleteness(notices(std::cerr), job.header, "");
        const bool compatible = checkUnit(job, target.interfaceName, target.address, result);
        // The identity and check result are only shown when a session was actually opened.
        if (result.connected) {
            const IdentifiedUnit& unit = job.unitBefore;
            steps.identified(unit.manufacturer, unit.model, unit.serial, unit.revision);
            step(std::cerr, compatible ? "checks passed" : "checks failed");
        }
        exitCode = compatible ? kExitCompatible : kExitNotCompatible;
    }

    // JSON output is written for every outcome, including rejection and usage errors. fileIs is
    // null when nothing was connected, and warnings are empty unless the image got checked.
    const nlohmann::json dialogs = boxes.toJson();
    if (options.json) {
        printJson(std::cout,
                  {{"compatible", exitCode == kExitCompatible},
                   {"connected", result.connected},
                   {"reason", result.message},
                   {"filePath", options.filePath},
                   {"interfaceName", target.interfaceName},
                   {"address", target.address},
                   {"unit", history::identityToJson(job.unitBefore)},
                   {"imagerev", job.header.imagerev},
                   {"completenessProven", proven},
                   {"unitRevision", result.unitRevision},
                   {"fileIs",
                    result.connected ? nlohmann::json(orderName(result.order)) : nlohmann::json()},
                   {"olderWarning", boxes.askedText(platform::Question::OlderVersion)},
                   {"warnings", job.image.checked() ? nlohmann::json(job.image.report().warnings)
                                                    : nlohmann::json::array()},
                   {"dialogs", dialogs}});
    } else if (exitCode == kExitFileRejected || exitCode == kExitCannotOpen) {
        std::cout << (exitCode == kExitFileRejected ? "rejected\n" : "not opened\n");
    } else if (exitCode != kExitUsage) {
        printText(std::cout, job, result);
    }
    return exitCode;
}

// Several targets: the file is checked once, then each target is checked in a child process
// of its own, at most --parallel at once.
int runCheckFleet(const CheckOptions& options) {
    std::vector<FleetTarget> targets;
    int exitCode = kExitUsage;
    if (!fleetTargets(options.target, targets, exitCode)) return exitCode;
    UpdateFlags flags;
    flags.allowOlder = options.allowOlder;
    UpdateMessageBoxes boxes(std::cerr, flags, false);
    std::string digest;
    if (const int status = checkFleetFile(options.filePath, "", boxes, digest); status != 0) {
        printFleetFileRefusal(std::cout, status, options.json, boxes.toJson());
        return status;
    }
    addTraceFiles(targets, options.tracePath);
    std::vector<std::string> arguments{"check", options.filePath};
    if (options.allowOlder) arguments.push_back("--allow-older");
    // Turns each child's JSON into its result text: "compatible", the bare reason when the child
    // never connected, or "not compatible: " followed by the reason.
    FleetReport report(std::cout, options.json, [](const nlohmann::json& child) {
        std::string reason = child.value("reason", std::string());
        if (child.value("compatible", false)) return std::string("compatible");
        if (!child.value("connected", false)) return reason;
        return "not compatible: " + reason;
    });
    showLiveOnTerminal(report, options.json, targets);
    const auto outcomes = runFleet(arguments, targets, options.parallel, report);
    // print lays out the collected outcomes and returns the fleet's exit status.
    return report.print(outcomes);
}

}  // namespace

// exitCode is captured by reference, so it must outlive the app's parse call. options is captured
// by value, which keeps it alive for the callback.
void addCheckCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand(
        "check",
        "check that a firmware file suits an instrument, as an update would, without updating");
    auto options = std::make_shared<CheckOptions>();
    command->add_option("FILE", options->filePath, "firmware update file")->required();
    options->target.addTo(command);
    command->add_flag("--allow-older", options->allowOlder,
                      "answer OK to the warning about a file older than the instrument's firmware");
    command->add_flag("--json", options->json, "print one JSON object with the outcome");
    addTraceOption(command, options->tracePath);
    addParallelOption(command, options->parallel);
    addProgressChannelOption(command, options->progressEnd);
    command->footer(
        "Reads and checks the file, connects, identifies the instrument and runs the "
        "compatibility checks exactly as `update` does, then closes the session. It sends no "
        "update command and leaves the instrument's error queue alone.\n"
        "Several targets (--lan, --gpib or --usb repeated, or --targets FILE|-): the file is "
        "checked once, each target is checked in a process of its own (at most --parallel at "
        "once, default 8); one line TARGET: RESULT a target (on a terminal: a live line per "
        "running target, then a table), or with --json one object {targets, totals}; exit 0 only "
        "when every target is compatible, otherwise 1.\n"
        "Exit status: 0 compatible, 1 not compatible or not reachable, 2 file rejected, 64 usage "
        "error, 66 file not opened.");
    command->callback([&exitCode, options] {
        // A single-target trace is started here before connecting; a failure ends with
        // kExitCannotCreate and no session. Fleet runs skip it, because addTraceFiles assigns
        // trace files per target instead.
        options->target.validate();
        if (options->target.single() && !startRequestedTrace(options->tracePath)) {
            exitCode = kExitCannotCreate;
            return;
        }
        exitCode = options->target.single() ? runCheck(*options, options->target.target())
                                            : runCheckFleet(*options);
    });
}

}  // namespace kestrova::cli
