#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace kestrova::cli {

// The shell completion of a program, generated from its own parser: the verbs, each verb's
// options (hidden ones left out), the values an option takes when its check lists them
// (`--method durnel|tarvik`), file names (*.xs) for a verb's FILE and for file options.
// `shell` is bash, zsh or fish; "" for another.
std::string completionScript(const CLI::App& app, const std::string& program,
                             const std::string& shell);

// Adds the hidden `--completion SHELL` option, which prints the script and ends the program.
void addCompletionOption(CLI::App& app, const std::string& program);

}  // namespace kestrova::cli
