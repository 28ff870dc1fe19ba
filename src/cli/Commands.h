#pragma once

#include <CLI/CLI.hpp>

#include "version/ProgramCommandLine.h"

namespace kestrova::cli {

// Exit statuses shared by every command (the values of sysexits.h): a command line that
// cannot be used, and a file that cannot be opened.
inline constexpr int kExitUsage = version::kExitUsage;
inline constexpr int kExitCannotOpen = 66;

// Each command adds its subcommand to the app; the callback it installs sets exitCode.
void addInspectCommand(CLI::App& app, int& exitCode);
void addIdentifyCommand(CLI::App& app, int& exitCode);
void addUpdateCommand(CLI::App& app, int& exitCode);
void addCheckCommand(CLI::App& app, int& exitCode);
void addHistoryCommand(CLI::App& app, int& exitCode);
void addDiscoverCommand(CLI::App& app, int& exitCode);
void addInfoCommand(CLI::App& app, int& exitCode);

}  // namespace kestrova::cli
