/*
 * Registers an "inspect" verb whose only action is to set the exit status to 1.
 */
#include "cli/Commands.h"

namespace kestrova::cli {

void addInspectCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand("inspect", "not built yet");
    command->callback([&exitCode] { exitCode = 1; });
}

}  // namespace kestrova::cli
