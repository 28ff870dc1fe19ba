/*
 * Checks how readWizardArguments sorts a command line into running the wizard, help, version or a
 * usage error. It uses a toolkit table in which two options take a value and one does not. A table
 * of argument lists drives the first test, and the second reads the problem text that a refusal
 * carries.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wizard/pages/ProgramInformation.h"

namespace kestrova::ui {
namespace {

using Request = WizardArguments::Request;

// The flag says whether the option takes a value: "-style fusion" consumes the next word as its
// value, while "-reverse=yes" is refused and so is a bare "-style" at the end of the line.
constexpr ToolkitOption kToolkit[] = {{"style", true}, {"platform", true}, {"reverse", false}};

TEST(WizardArguments, TellsFilesSwitchesAndToolkitOptionsFromUsageErrors) {
    const struct {
        std::vector<std::string> arguments;
        Request request;
    } cases[] = {
        {{}, Request::RunWizard},
        {{"fw.xs"}, Request::RunWizard},
        {{"/b", "fw.xs"}, Request::RunWizard},
        {{"fw.xs", "/B"}, Request::RunWizard},
        {{"", "fw.xs", ""}, Request::RunWizard},
        // An absolute path is a file, not a switch.
        {{"/home/eng/fw.xs"}, Request::RunWizard},
        {{"-style", "fusion", "fw.xs"}, Request::RunWizard},
        {{"--style=fusion", "-reverse", "fw.xs"}, Request::RunWizard},
        {{"-platform", "offscreen"}, Request::RunWizard},
        {{"--help"}, Request::Help},
        {{"-h"}, Request::Help},
        {{"--version"}, Request::Version},
        {{"--bogus", "--help"}, Request::Help},
        {{"--bogus"}, Request::UsageError},
        {{"-x", "fw.xs"}, Request::UsageError},
        {{"/b", "--bogus"}, Request::UsageError},
        {{"fw.xs", "other.xs"}, Request::UsageError},
        {{"fw.xs", "/b", "other.xs"}, Request::UsageError},
        // A value where the option takes none, and an option without its value.
        {{"-reverse=yes"}, Request::UsageError},
        {{"fw.xs", "-style"}, Request::UsageError},
        // Something that looks like a "/b" but is a longer word is a file name.
        {{"/bb"}, Request::RunWizard},
        {{"/bb", "fw.xs"}, Request::UsageError},
    };
    for (const auto& c : cases) {
        std::string line;
        // Brackets make empty arguments visible in the trace, so {"", "fw.xs", ""} shows as
        // [][fw.xs][].
        for (const auto& argument : c.arguments) line += "[" + argument + "]";
        SCOPED_TRACE(line);
        EXPECT_EQ(readWizardArguments(c.arguments, kToolkit).request, c.request);
    }
}

// An unknown option is named in the problem text, and a second file is named by its own path.
TEST(WizardArguments, SaysWhatWasWrong) {
    EXPECT_EQ(readWizardArguments({"--bogus"}, kToolkit).problem, "unknown option --bogus");
    EXPECT_NE(readWizardArguments({"a.xs", "b.xs"}, kToolkit).problem.find("b.xs"),
              std::string::npos);
}

}  // namespace
}  // namespace kestrova::ui
