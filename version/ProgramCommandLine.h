#pragma once

// What every program's command line shares: the version on --version and on the first line
// of --help, and one exit status for usage errors.
#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "version/Version.h"

namespace kestrova::version {

// Usage errors exit with EX_USAGE of sysexits.h in every program.
inline constexpr int kExitUsage = 64;

// "PROGRAM VERSION" followed by the description, for CLI::App's constructor, so --help
// opens with the version line.
inline std::string describeProgram(const std::string& program, const std::string& description) {
    return program + " " + versionText() + "\n" + description;
}

inline void addVersionFlag(CLI::App& app, const std::string& program) {
    app.set_version_flag("--version", program + " " + versionText(), "print the version and exit");
}

// CLI11 built for Windows also takes "/name" for an option; the programs keep one syntax on
// every system, so that a path such as /build/fw.xs stays a path.
inline void unixStyleOptionsOnly(CLI::App& app) {
    app.allow_windows_style_options(false);
    for (CLI::App* command : app.get_subcommands([](CLI::App*) { return true; }))
        unixStyleOptionsOnly(*command);
}

// Parses the command line. Returns the exit status when the program is done: 0 after --help
// or --version, kExitUsage (with the message on standard error) for a usage error.
inline std::optional<int> parseCommandLine(CLI::App& app, int argc, char** argv) {
    unixStyleOptionsOnly(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kExitUsage;
    }
    return std::nullopt;
}

}  // namespace kestrova::version
