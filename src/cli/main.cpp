#include <CLI/CLI.hpp>

#include "cli/Commands.h"
#include "version/ProgramCommandLine.h"

int main(int argc, char** argv) {
    using namespace kestrova;
    CLI::App app{version::describeProgram(
        "kestrova-cli", "inspect firmware files, identify instruments, update firmware")};
    version::addVersionFlag(app, "kestrova-cli");
    app.require_subcommand(1);
    int exitCode = 0;
    cli::addInspectCommand(app, exitCode);
    cli::addIdentifyCommand(app, exitCode);
    cli::addUpdateCommand(app, exitCode);
    cli::addInfoCommand(app, exitCode);
    if (const auto done = version::parseCommandLine(app, argc, argv)) return *done;
    return exitCode;
}
