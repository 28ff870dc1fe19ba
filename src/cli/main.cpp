#include <CLI/CLI.hpp>
#include <csignal>

#include "cli/Commands.h"

int main(int argc, char** argv) {
    CLI::App app{"kestrova-cli: inspect firmware files, identify instruments, update firmware"};
    app.require_subcommand(1);
    int exitCode = 0;
    kestrova::cli::addInspectCommand(app, exitCode);
    kestrova::cli::addIdentifyCommand(app, exitCode);
    kestrova::cli::addUpdateCommand(app, exitCode);
    kestrova::cli::addCheckCommand(app, exitCode);
    kestrova::cli::addHistoryCommand(app, exitCode);
    kestrova::cli::addDiscoverCommand(app, exitCode);
    // A reader that went away (a closed pipe) must never kill a run: writes fail instead.
    std::signal(SIGPIPE, SIG_IGN);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int printed = app.exit(e);
        return printed == 0 ? 0 : kestrova::cli::kExitUsage;
    }
    return exitCode;
}
