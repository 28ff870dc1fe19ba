#include "cli/Commands.h"

namespace kestrova::cli {

void addUpdateCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand("update", "not built yet");
    command->callback([&exitCode] { exitCode = 1; });
}

}  // namespace kestrova::cli
