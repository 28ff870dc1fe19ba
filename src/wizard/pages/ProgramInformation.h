#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kestrova::ui {

// An option that the window toolkit reads from the command line itself (Qt's "-style NAME",
// "-platform NAME", "-reverse"): the wizard lets it through. Its name is written without
// dashes; the toolkit takes it with one or two, and a value either as the next argument or
// after "=".
struct ToolkitOption {
    const char* name;
    bool takesValue;
};

// What the wizard's command line asks for.
struct WizardArguments {
    enum class Request { RunWizard, Help, Version, UsageError };
    Request request = Request::RunWizard;
    // For a usage error: what was wrong, e.g. "unknown option --bogus".
    std::string problem;
};

// Reads the arguments after the program's own path: "--help" (or "-h") and "--version";
// "/b" in any letter case, the bypass switch; the toolkit's own options; at most one
// firmware file. Any other argument that begins with "-" is an unknown option, and a second
// file is one argument too many. Empty arguments are ignored.
WizardArguments readWizardArguments(const std::vector<std::string>& arguments,
                                    std::span<const ToolkitOption> toolkitOptions = {});

// Answers the command line before any window opens: --version and --help on standard output
// (exit status 0), a usage error with the usage on standard error (exit status 64). Returns
// nothing when the wizard should run.
std::optional<int> answerInformationRequest(int argc, char** argv,
                                            std::span<const ToolkitOption> toolkitOptions = {});

}  // namespace kestrova::ui
