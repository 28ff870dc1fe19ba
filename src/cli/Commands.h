#pragma once

#include <CLI/CLI.hpp>

#include "cli/ExitStatus.h"

namespace kestrova::cli {

// Each command adds its subcommand to the app; the callback it installs sets exitCode.
void addInspectCommand(CLI::App& app, int& exitCode);
void addIdentifyCommand(CLI::App& app, int& exitCode);
void addUpdateCommand(CLI::App& app, int& exitCode);
void addCheckCommand(CLI::App& app, int& exitCode);
void addHistoryCommand(CLI::App& app, int& exitCode);
void addDiscoverCommand(CLI::App& app, int& exitCode);
void addInfoCommand(CLI::App& app, int& exitCode);

}  // namespace kestrova::cli
