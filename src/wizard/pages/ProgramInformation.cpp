/*
 * Reads the command line before any window opens, and answers help, version and usage errors
 * itself. answerInformationRequest copies the arguments after the program path into strings, and
 * readWizardArguments classifies them. The result decides whether text is printed and which exit
 * status comes back, or gives nothing so that the wizard runs. Toolkit options are matched against
 * the caller's list, so they pass through without counting as unknown.
 */
#include "wizard/pages/ProgramInformation.h"

#include <cstdio>
#include <string_view>

#include "version/ProgramCommandLine.h"
#include "version/Version.h"

namespace kestrova::ui {
namespace {

constexpr const char* kUsage = "Usage: kestrova [/b] [FILE.xs]\n";

bool isBypassSwitch(std::string_view argument) {
    return argument.size() == 2 && argument[0] == '/' && (argument[1] == 'b' || argument[1] == 'B');
}

// The toolkit option an argument names, and whether its value is the next argument.
const ToolkitOption* toolkitOption(std::string_view argument,
                                   std::span<const ToolkitOption> options, bool& valueFollows) {
    // One or two leading dashes are dropped, and a value after "=" is cut off: "--style=fusion"
    // looks up "style" with its value attached.
    std::string_view name = argument.substr(argument.starts_with("--") ? 2 : 1);
    const auto equals = name.find('=');
    const bool valueAttached = equals != std::string_view::npos;
    if (valueAttached) name = name.substr(0, equals);
    for (const ToolkitOption& option : options) {
        if (name != option.name) continue;
        // A value attached to an option that takes none makes the argument unknown.
        if (valueAttached && !option.takesValue) return nullptr;
        valueFollows = option.takesValue && !valueAttached;
        return &option;
    }
    return nullptr;
}

}  // namespace

WizardArguments readWizardArguments(const std::vector<std::string>& arguments,
                                    std::span<const ToolkitOption> toolkitOptions) {
    WizardArguments result;
    bool fileNamed = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (argument.empty() || isBypassSwitch(argument)) continue;
        // Help and version return at once, even after an error was recorded: {"--bogus", "--help"}
        // gives Help.
        if (argument == "--help" || argument == "-h") return {WizardArguments::Request::Help, {}};
        if (argument == "--version") return {WizardArguments::Request::Version, {}};
        // A lone "-" is no option and falls through as a file name.
        if (argument.size() > 1 && argument[0] == '-') {
            bool valueFollows = false;
            if (!toolkitOption(argument, toolkitOptions, valueFollows)) {
                result = {WizardArguments::Request::UsageError, "unknown option " + argument};
                // --help or --version later on the line still win, as in the other programs.
                continue;
            }
            if (valueFollows) {
                if (i + 1 == arguments.size()) {
                    result = {WizardArguments::Request::UsageError,
                              "the option " + argument + " needs a value"};
                }
                // Skips the value, whatever it reads: in {"-style", "--help"} the second argument
                // is the style's value. When the value is missing, the index passes the end and
                // the loop stops.
                ++i;
            }
            continue;
        }
        // Only a run that is still clean reports a second file, so an earlier error is kept.
        // {"a.xs", "b.xs"} names b.xs as one too many.
        if (fileNamed && result.request == WizardArguments::Request::RunWizard) {
            result = {WizardArguments::Request::UsageError,
                      "only one firmware file can be opened; " + argument + " is one too many"};
        }
        fileNamed = true;
    }
    return result;
}

std::optional<int> answerInformationRequest(int argc, char** argv,
                                            std::span<const ToolkitOption> toolkitOptions) {
    std::vector<std::string> arguments;
    // Null entries become empty strings, which the reader skips.
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i] ? argv[i] : "");
    const WizardArguments read = readWizardArguments(arguments, toolkitOptions);
    switch (read.request) {
        case WizardArguments::Request::RunWizard:
            return std::nullopt;
        case WizardArguments::Request::UsageError:
            std::fprintf(stderr, "kestrova: %s\n%sRun with --help for more information.\n",
                         read.problem.c_str(), kUsage);
            return version::kExitUsage;
        case WizardArguments::Request::Version:
            std::printf("kestrova %s\n", version::versionText());
            break;
        case WizardArguments::Request::Help:
            std::printf("kestrova %s\n", version::versionText());
            std::printf(
                "The firmware update wizard for Vantrel instruments.\n"
                "\n"
                "%s"
                "\n"
                "Options:\n"
                "  FILE.xs     open this firmware update file on the file selection page\n"
                "  /b          switch off the checks that the file suits the instrument\n"
                "              (the wizard warns before the update)\n"
                "  --help      print this help and exit\n"
                "  --version   print the version and exit\n",
                kUsage);
            if (!toolkitOptions.empty()) {
                std::printf(
                    "\n"
                    "The options of the window toolkit (-style NAME, -stylesheet FILE,\n"
                    "-platform NAME, -reverse and the like) are taken as well.\n");
            }
            break;
    }
    // Help and version end here, with status 1 when flushing the printed text fails and 0
    // otherwise.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace kestrova::ui
