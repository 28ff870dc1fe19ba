/*
 * Registers the update subcommand and runs it one of two ways, after its callback validates the
 * targets. A single target runs in this process: a trace is started first, UpdateInterrupts is
 * held while runUpdateTarget works, and one result line or a JSON report is printed. Several
 * targets go through runUpdateFleet, where the file is checked once and one confirmation covers
 * all units. runFleet then starts a child update per target whose command line carries the digest,
 * the check result and --fleet-confirmed or --yes, so the children do not ask the update question
 * again.
 */
#include <iostream>
#include <memory>
#include <string>

#include "cli/CheckedImage.h"
#include "cli/Commands.h"
#include "cli/ConsoleMessageBoxes.h"
#include "cli/TargetOptions.h"
#include "cli/TerminalText.h"
#include "cli/UpdateInterrupts.h"
#include "cli/UpdateRun.h"
#include "cli/VisaTrace.h"
#include "firmware/FileDigest.h"
#include "fleet/FleetCommand.h"
#include "update/OutcomeTexts.h"

namespace kestrova::cli {
namespace {

// Owned through a shared_ptr captured by the callback, so the fields CLI11 writes into outlive
// addUpdateCommand.
struct UpdateOptions {
    UpdateRequest request;
    TargetOptions target;
    bool json = false;
    bool noHistory = false;
    int parallel = kDefaultParallel;
    std::string tracePath;
};

int runUpdateCommand(const UpdateOptions& options) {
    // Held until the outcome is recorded and printed: see UpdateInterrupts.
    UpdateInterrupts interrupts(std::cerr);
    UpdateRequest request = options.request;
    request.history = !options.noHistory;
    // The outcome carries both the exit code and the report printed below.
    const UpdateOutcome outcome = runUpdateTarget(request, interrupts, std::cerr);

    // The JSON report replaces every text line; a usage error prints nothing on standard output
    // here.
    if (options.json) {
        printJson(std::cout, outcome.report);
    } else if (outcome.exitCode == kExitCannotOpen) {
        std::cout << "not opened\n";
    } else if (outcome.exitCode == kExitFileRejected) {
        const std::string result = outcome.report["result"].get<std::string>();
        // An empty result text falls back to "rejected"; terminalLine keeps instrument or file
        // text from sending control sequences to the terminal.
        std::cout << (result.empty() ? "rejected" : terminalLine(result)) << "\n";
    } else if (outcome.exitCode != kExitUsage) {
        std::cout << terminalLine(outcome.report["result"].get<std::string>()) << "\n";
    }
    std::cout.flush();
    return outcome.exitCode;
}

// Several targets: the file is checked once, one question covers the fleet, then each target
// runs in a child process of its own (see runFleet), which records its own history line.
int runUpdateFleet(const UpdateOptions& options) {
    std::vector<FleetTarget> targets;
    // The usage status is returned if fleetTargets fails without setting another.
    int exitCode = kExitUsage;
    if (!fleetTargets(options.target, targets, exitCode)) return exitCode;

    const UpdateFlags& flags = options.request.flags;
    // Prompts on the terminal unless --yes was given; the same boxes record the file check's
    // questions for a refusal report.
    UpdateMessageBoxes boxes(std::cerr, flags, !flags.yes);
    std::string digest;
    CheckedImage checked;
    if (const int status = checkFleetFile(options.request.filePath, options.request.sha256, boxes,
                                          digest, &checked);
        status != 0) {
        printFleetFileRefusal(std::cout, status, options.json, boxes.toJson());
        return status;
    }

    // Trace files are numbered per target here instead of being started in this process.
    addTraceFiles(targets, options.tracePath);
    std::vector<std::string> arguments{"update", options.request.filePath};
    if (flags.allowOlder) arguments.push_back("--allow-older");
    if (flags.bypass) arguments.push_back("--bypass");
    if (flags.noReboot) arguments.push_back("--no-reboot");
    // Each target sends the bytes checked here or nothing: it compares the file with this
    // digest before it starts and its running hash with it before the unit is told to finish.
    arguments.insert(arguments.end(), {"--sha256", digest});
    // The file is checked here once: a target whose file still has the stamp found here
    // takes these counts instead of a pass of its own, and still proves with the digest
    // that it sent these bytes.
    arguments.insert(arguments.end(), {"--checked-image", checkedImageText(checked)});
    if (options.noHistory) arguments.push_back("--no-history");
    // --yes lets each child answer its questions as --yes does here; otherwise --fleet-confirmed
    // answers only the update question, and runFleet starts no child until that question below
    // gets Yes.
    arguments.push_back(flags.yes ? "--yes" : "--fleet-confirmed");

    FleetReport report(std::cout, options.json, [](const nlohmann::json& child) {
        return child.value("result", std::string());
    });
    showLiveOnTerminal(report, options.json, targets);
    // Example: three targets ask "Are you sure you want to update the 3 units?"; with --yes the
    // boxes answer Yes without asking.
    const bool confirmed = boxes.show({"Are you sure you want to update the " +
                                           std::to_string(targets.size()) + " units?",
                                       "Confirm Firmware Update", platform::Buttons::YesNo,
                                       platform::Icon::Question, platform::Owner::ManualDetectPage,
                                       platform::Question::ConfirmUpdate}) == platform::Answer::Yes;
    std::vector<FleetOutcome> outcomes;
    if (confirmed) {
        outcomes = runFleet(arguments, targets, options.parallel, report);
    } else {
        // Declined: every target is still reported, in order, as not started with the cancel text,
        // so the totals cover the whole fleet.
        for (const auto& target : targets) {
            FleetOutcome outcome;
            outcome.index = outcomes.size();
            outcome.target = target.name;
            outcome.failure = std::string("not started: ") + texts::kCanceled;
            report.finished(outcome);
            outcomes.push_back(std::move(outcome));
        }
    }
    return report.print(outcomes);
}

}  // namespace

void addUpdateCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand(
        "update", "update the firmware of an instrument from a firmware file (.xs)");
    auto options = std::make_shared<UpdateOptions>();
    UpdateFlags& flags = options->request.flags;
    command->add_option("FILE", options->request.filePath, "firmware update file")->required();
    options->target.addTo(command);
    command->add_flag("--yes", flags.yes,
                      "answer the questions without asking: update, bypass warning, reboot");
    command->add_flag("--allow-older", flags.allowOlder,
                      "accept a firmware file older than the instrument's firmware");
    command->add_flag("--bypass", flags.bypass, "skip the compatibility checks (after a warning)");
    command->add_flag("--no-reboot", flags.noReboot, "answer No to the reboot question");
    command
        ->add_option("--sha256", options->request.sha256,
                     "refuse the file unless its SHA-256 is this digest (64 hex digits)")
        ->type_name("HEX")
        ->check(CLI::Validator(
            [](std::string& text) {
                // A CLI11 validator reports success with an empty string and failure with the
                // message.
                return isSha256Hex(text) ? std::string() : "a SHA-256 is 64 hex digits";
            },
            ""));
    command->add_flag("--json", options->json, "print one JSON object with the outcome");
    command->add_flag("--no-history", options->noHistory,
                      "do not append this run to the update history");
    addTraceOption(command, options->tracePath);
    addParallelOption(command, options->parallel);
    addProgressChannelOption(command, options->request.progressEnd);
    // Passed to each target's own process once the fleet's question was answered Yes.
    command->add_flag("--fleet-confirmed", flags.confirmed)->group("");
    // Passed to each target's own process with --sha256: what the fleet's check found.
    command->add_option("--checked-image", options->request.checkedImage)->group("");
    command->footer(
        "Interrupts: before the first update command reaches the unit, Ctrl-C (SIGINT) or "
        "SIGTERM cancels the update (exit 1). After that the first one only warns; a second "
        "within 5 seconds aborts before the next block, leaving the unit to be power-cycled "
        "(exit 130). SIGHUP and a closed terminal never end an update.\n"
        "Several targets (--lan, --gpib or --usb repeated, or --targets FILE|- with one VISA "
        "resource name or alias a line): the file is checked once, one question covers the "
        "fleet, each target runs in a process of its own (at most --parallel at once, default 8) "
        "and records its own history; interrupts are forwarded to every running target and "
        "no further one starts. One line TARGET: RESULT a target (on a terminal: a live line per "
        "running target, then a table), or with --json one object {targets, totals}; exit 0 "
        "only when every target succeeded, otherwise 1.\n"
        "Every run that gets past the file check appends to the update history: a started "
        "record before the first command that changes the unit, an ended record after "
#ifdef _WIN32
        "(%LOCALAPPDATA%\\kestrova\\history.jsonl; see `kestrova-cli history`).\n"
#else
        "($XDG_STATE_HOME/kestrova/history.jsonl; see `kestrova-cli history`).\n"
#endif
        "Exit status: 0 updated, 1 failed, refused or cancelled, 2 file rejected (header, "
        "image or --sha256), 64 usage error, 66 file not opened, 130 aborted by a second "
        "interrupt.");
    // exitCode is captured by reference, so the caller's variable must outlive the parse that runs
    // this callback.
    command->callback([&exitCode, options] {
        // validate throws a CLI11 validation error for a bad board or name, which ends the run as
        // a usage error before any target starts.
        options->target.validate();
        if (!options->target.single()) {
            exitCode = runUpdateFleet(*options);
            return;
        }
        // The single target goes into the request only now, after validate, since target() relies
        // on that check for --resource.
        options->request.target = options->target.target();
        // A fleet passes per-target trace files instead, so the trace is started only on this
        // path; a failure exits with the cannot-create status.
        if (!startRequestedTrace(options->tracePath)) {
            exitCode = kExitCannotCreate;
            return;
        }
        exitCode = runUpdateCommand(*options);
    });
}

}  // namespace kestrova::cli
