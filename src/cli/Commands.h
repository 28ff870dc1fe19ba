#pragma once

#include <CLI/CLI.hpp>

namespace kestrova::cli {

// Exit statuses shared by every command.
inline constexpr int kExitUsage = 64;

// Each command adds its subcommand to the app; the callback it installs sets exitCode.
void addInspectCommand(CLI::App& app, int& exitCode);
void addIdentifyCommand(CLI::App& app, int& exitCode);
void addUpdateCommand(CLI::App& app, int& exitCode);
void addCheckCommand(CLI::App& app, int& exitCode);
void addHistoryCommand(CLI::App& app, int& exitCode);
void addDiscoverCommand(CLI::App& app, int& exitCode);

}  // namespace kestrova::cli
