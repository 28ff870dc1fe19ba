#include "cli/Commands.h"

namespace kestrova::cli {

void addIdentifyCommand(CLI::App& app, int& exitCode) {
    auto* command = app.add_subcommand("identify", "not built yet");
    command->callback([&exitCode] { exitCode = 1; });
}

}  // namespace kestrova::cli
