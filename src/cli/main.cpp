/*
 * Builds the kestrova-cli command line, in which exactly one of seven subcommands must be given,
 * registers the output-level and completion options, then parses argv. Each subcommand gets the
 * same exitCode by reference, and main returns that value unless the verb check or the parse
 * yields a status first.
 */
#include <CLI/CLI.hpp>
#include <csignal>
#include <iostream>

#include "cli/Commands.h"
#include "cli/CompletionScript.h"
#include "cli/OutputLevel.h"
#include "cli/VerbSuggestion.h"
#include "platform/Terminal.h"
#include "version/ProgramCommandLine.h"

int main(int argc, char** argv) {
    using namespace kestrova;
    platform::prepareConsole();
    CLI::App app{version::describeProgram(
        "kestrova-cli", "inspect firmware files, identify instruments, update firmware")};
    version::addVersionFlag(app, "kestrova-cli");
    app.require_subcommand(1);
    int exitCode = 0;
    cli::addInspectCommand(app, exitCode);
    cli::addIdentifyCommand(app, exitCode);
    cli::addUpdateCommand(app, exitCode);
    cli::addCheckCommand(app, exitCode);
    cli::addHistoryCommand(app, exitCode);
    cli::addDiscoverCommand(app, exitCode);
    cli::addInfoCommand(app, exitCode);
    cli::addOutputLevelOptions(app);
    cli::addCompletionOption(app, "kestrova-cli");
    // A reader that went away (a closed pipe) must never kill a run: writes fail instead.
#ifdef SIGPIPE
    std::signal(SIGPIPE, SIG_IGN);
#endif
    // An unknown verb is refused on standard error before parsing; the status it yields is
    // returned at once and nothing runs.
    if (const auto refused = cli::refuseUnknownVerb(app, argc, argv, std::cerr)) return *refused;
    // When parsing yields a value, that value becomes the exit status and exitCode is not used.
    if (const auto done = version::parseCommandLine(app, argc, argv)) return *done;
    return exitCode;
}
