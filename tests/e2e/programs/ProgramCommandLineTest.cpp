/*
 * Runs each program of the build as a child process and checks its command line. It checks that
 * --version and --help open with the same line, that usage errors exit with 64 and name what was
 * meant, and that the wizard prints its usage on standard error. It also checks that the bash, zsh
 * and fish completions offer what the parser takes, and that `info --json` describes the VISA
 * library beside the program. `run` builds a program's path from the build folder, `programs`
 * splits the build's comma-separated list, and `firstLine` cuts text at its first newline; each
 * test starts fresh processes and shares no state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

namespace kestrova::testing {
namespace {

// Runs a program of the build with an empty standard input; its text with LF line ends.
ProgramResult run(const std::string& program, const std::vector<std::string>& arguments) {
    // The path is KESTROVA_BIN, a slash, the program name and the build's KESTROVA_EXE_SUFFIX, and
    // each run is bounded by 60 seconds.
    ProgramResult result =
        runProgram(std::string(KESTROVA_BIN) + "/" + program + KESTROVA_EXE_SUFFIX, arguments,
                   std::chrono::seconds(60));
    // Only standard output is converted to LF line ends, so the tests search standard error for
    // substrings only and never compare its lines.
    result.out = withLfLines(result.out);
    return result;
}

// Splits KESTROVA_PROGRAMS at commas: "a,b" gives {"a", "b"}, and an empty list gives no names, so
// the loops over it then check nothing.
std::vector<std::string> programs() {
    std::vector<std::string> names;
    std::stringstream list(KESTROVA_PROGRAMS);
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    return names;
}

// With no newline, find returns npos and substr keeps the whole text.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

TEST(ProgramCommandLine, EveryProgramAnswersVersionAndOpensItsHelpWithIt) {
    for (const std::string& program : programs()) {
        SCOPED_TRACE(program);
        const ProgramResult version = run(program, {"--version"});
        EXPECT_EQ(version.status, 0);
        // "NAME VERSION", the version starting with the project's number.
        EXPECT_EQ(version.out.rfind(program + " ", 0), 0u) << version.out;
        // The index program.size() + 1 is the first character after "NAME ": for "kestrova-cli",
        // 12 characters long, it is index 13, which must be a digit.
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version.out[program.size() + 1])))
            << version.out;
        const ProgramResult help = run(program, {"--help"});
        EXPECT_EQ(help.status, 0);
        // --help must open with exactly the "NAME VERSION" line that --version prints.
        EXPECT_EQ(firstLine(help.out), firstLine(version.out));
    }
}

// 64 is the usage-error status of the sysexits convention; every case here must end with it,
// whether the option is unknown, a value is out of range or the verb is missing.
TEST(ProgramCommandLine, UsageErrorsExitWith64InEveryProgramThatTakesOptions) {
    const struct {
        const char* program;
        std::vector<std::string> arguments;
    } cases[] = {
        {"kestrova-cli", {"--no-such-option"}},
        {"kestrova-cli", {}},  // a verb is required
        {"kestrova-cli", {"inspect"}},
        {"kestrova-sim", {"--no-such-option"}},
        {"kestrova-sim", {"--family", "other"}},
        {"kestrova-sim", {"--fault", "no-such-fault"}},
        {"kestrova-xsgen", {"--no-such-option"}},
        {"kestrova-xsgen", {"--record-bytes", "0"}},
        {"kestrova-xsgen", {"--set", "novalue"}},
    };
    for (const auto& c : cases) {
        // The label takes the first argument only when there is one, because indexing the empty
        // argument list of the bare kestrova-cli case would read past its end.
        SCOPED_TRACE(std::string(c.program) + " " + (c.arguments.empty() ? "" : c.arguments[0]));
        EXPECT_EQ(run(c.program, c.arguments).status, 64);
    }
}

TEST(ProgramCommandLine, TheWizardRefusesUnknownOptionsAndExtraFilesWithItsUsage) {
    const auto names = programs();
    // The wizard is optional in the build, so the test is skipped rather than failed when
    // "kestrova" is not among the built programs.
    if (std::find(names.begin(), names.end(), "kestrova") == names.end()) {
        GTEST_SKIP() << "the wizard is not built";
    }
    const std::vector<std::string> cases[] = {
        {"--bogus"},
        {"-x"},
        {"first.xs", "second.xs"},
        {"/b", "first.xs", "--no-such-option"},
    };
    for (const auto& arguments : cases) {
        SCOPED_TRACE(arguments.front());
        const ProgramResult result = run("kestrova", arguments);
        EXPECT_EQ(result.status, 64);
        // A refused command line prints nothing on standard output; the usage text goes to
        // standard error only.
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_NE(result.err.find("Usage: kestrova"), std::string::npos) << result.err;
    }
}

// A usage error says what was meant: the unknown word and the nearest verb, or what a number
// option takes, never CLI11's "A subcommand is required" or a range with floating-point bounds.
TEST(ProgramCommandLine, CliUsageErrorsSayWhatWasMeant) {
    // All of a case's `told` fragments must appear in standard error, in any order.
    const struct {
        std::vector<std::string> arguments;
        std::vector<std::string> told;
    } cases[] = {
        {{"updte", "fw.xs"}, {"unknown command \"updte\"", "did you mean \"update\""}},
        {{"inspct"}, {"\"inspct\"", "\"inspect\""}},
        {{"Identfy"}, {"\"identify\""}},
        {{"xyzzy"}, {"unknown command \"xyzzy\"", "the commands are", "update"}},
        {{"check", "fw.xs", "--gpib", "abc"}, {"--gpib", "must be a whole number from 0 to 30"}},
        {{"check", "fw.xs", "--gpib", "31"}, {"must be a whole number from 0 to 30"}},
        {{"update", "fw.xs", "--lan", "h", "--board", "x"},
         {"must be a whole number from 0 to 99"}},
        {{"update", "fw.xs", "--lan", "h", "--parallel", "1.5"},
         {"must be a whole number from 1 to 256"}},
        {{"discover", "--timeout", "abc"}, {"must be a number of seconds from 0 to 3600"}},
        {{"discover", "--timeout", "-1"}, {"must be a number of seconds"}},
        {{"history", "--limit", "x"}, {"must be a whole number of at least 1"}},
        {{"identify", "--gpib", "1e3"}, {"must be a whole number"}},
    };
    for (const auto& c : cases) {
        // The label joins the first and last argument, for example "check 31".
        SCOPED_TRACE(c.arguments[0] + " " + c.arguments.back());
        const ProgramResult result = run("kestrova-cli", c.arguments);
        EXPECT_EQ(result.status, 64);
        for (const auto& text : c.told)
            EXPECT_NE(result.err.find(text), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("A subcommand is required"), std::string::npos) << result.err;
        // "0.000000" is how std::to_string prints a double bound of 0, so its absence shows that
        // ranges are written as whole numbers.
        EXPECT_EQ(result.err.find("0.000000"), std::string::npos) << result.err;
    }
}

#ifndef _WIN32
// What the bash completion that kestrova-cli writes from its parser offers after the words
// given (the last one being completed); bash-completion's helpers are stood in for.
std::string completed(const std::vector<std::string>& words) {
    // The script stubs bash-completion's _init_completion and _filedir. _filedir answers
    // "<files>", or "<files *.xs>" when given an extension. The script then sources the completion
    // that $1 prints, exits with 3 if that fails, sets COMP_WORDS to kestrova-cli plus the words,
    // calls _kestrova_cli and echoes COMPREPLY joined by spaces.
    const std::string script = R"(
_init_completion() {
    words=("${COMP_WORDS[@]}"); cword=$COMP_CWORD
    cur=${COMP_WORDS[COMP_CWORD]}; prev=${COMP_WORDS[COMP_CWORD-1]}
}
_filedir() { COMPREPLY=("<files${1:+ *.$1}>"); }
source <("$1" --completion bash) || exit 3
shift
COMP_WORDS=(kestrova-cli "$@"); COMP_CWORD=$#
_kestrova_cli
echo "${COMPREPLY[*]}")";
    // With bash -c, "bash" becomes $0 and the program path $1, and the words follow. After
    // `shift`, the words {"update", "--sh"} give COMP_WORDS=(kestrova-cli update --sh) and
    // COMP_CWORD=2.
    std::vector<std::string> arguments = {"-c", script, "bash",
                                          std::string(KESTROVA_BIN) + "/kestrova-cli"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    const ProgramResult result = runProgram("/bin/bash", arguments, std::chrono::seconds(60));
    EXPECT_EQ(result.status, 0) << result.err;
    // Only the first output line is kept: the echoed reply.
    return result.out.substr(0, result.out.find('\n'));
}

TEST(ProgramCommandLine, CliCompletionOffersWhatTheParserTakes) {
    const struct {
        std::vector<std::string> words;
        const char* offered;
    } cases[] = {
        {{""}, "inspect identify update check history discover info --help --version"},
        {{"in"}, "inspect info"},
        {{"history", "--"}, "--help --json --csv --serial --limit --quiet --verbose"},
        {{"update", "--sh"}, "--sha256"},
        {{"check", "--re"}, "--resource"},
        {{"identify", "--method", ""}, "durnel tarvik"},
        {{"update", "--targets", ""}, "<files>"},
        {{"update", ""}, "<files *.xs>"},
        {{"update", "--yes", ""}, "<files *.xs>"},  // a flag takes no value
        {{"update", "--lan", ""}, ""},
        {{"info", "--"}, "--help --json --quiet --verbose"},
        {{"discover", "--v"}, "--verbose"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words.front() + " " + c.words.back());
        EXPECT_EQ(completed(c.words), c.offered);
    }
    // Hidden options (a fleet's own) are never offered.
    const std::string update = completed({"update", "--"});
    for (const char* hidden : {"--fleet-confirmed", "--progress-fd", "--completion"}) {
        EXPECT_EQ(update.find(hidden), std::string::npos) << update;
    }
    // --no-history must be offered, so an empty or wrong reply cannot make the hidden-option
    // checks pass by accident.
    EXPECT_NE(update.find("--no-history"), std::string::npos) << update;
    // The zsh and fish scripts are judged by content only: they must carry the sha256 option and
    // the method choices, and never the hidden fleet option.
    for (const char* shell : {"zsh", "fish"}) {
        const ProgramResult script = run("kestrova-cli", {"--completion", shell});
        EXPECT_EQ(script.status, 0);
        EXPECT_NE(script.out.find("sha256"), std::string::npos) << shell;
        EXPECT_NE(script.out.find("durnel tarvik"), std::string::npos) << shell;
        EXPECT_EQ(script.out.find("fleet-confirmed"), std::string::npos) << shell;
    }
}
#endif

TEST(CliInfo, NamesTheLibraryBesideTheProgramAndWhatItSaysOfItself) {
    const ProgramResult info = run("kestrova-cli", {"info", "--json"});
    ASSERT_EQ(info.status, 0);
    const auto json = nlohmann::json::parse(info.out);
    const auto& visa = json["visa"];
    EXPECT_TRUE(visa["loaded"].get<bool>()) << info.out;
    // The versioned name, beside the program (the same file, however the system spells it).
    const std::string path = visa["path"].get<std::string>();
    // The error_code overload makes a missing or unreadable path yield false instead of throwing.
    std::error_code error;
    // KESTROVA_VISA_FILE is a string literal, so it joins "/" at compile time before being
    // appended to the folder.
    EXPECT_TRUE(std::filesystem::equivalent(
        path, std::string(KESTROVA_BIN) + "/" KESTROVA_VISA_FILE, error))
        << path;
    EXPECT_EQ(visa["flavour"], 1);
    EXPECT_EQ(visa["manufacturer"], "Vantrel Technologies");
    EXPECT_EQ(visa["implementationVersion"], "1.0.0");
    // "kestrova-cli " is 13 characters long, so substr(13) leaves the version alone, and that is
    // what the JSON must report.
    EXPECT_EQ(json["version"], firstLine(run("kestrova-cli", {"--version"}).out).substr(13));
#ifdef _WIN32
    // A raw Python string: in a plain one a folder such as C:\Users holds the escape \U.
    const std::string quotedPath = "r\"" + path + "\"";
#else
    // The expected pyvisa line opens the same library by its path, in double quotes.
    const std::string quotedPath = "\"" + path + "\"";
#endif
    EXPECT_EQ(json["pyvisa"]["resourceManager"], "pyvisa.ResourceManager(" + quotedPath + ")");
    // These keys are only required to exist; their values vary with the machine.
    for (const char* key : {"gpib", "usbtmc", "aliasFiles", "historyFile"}) {
        EXPECT_TRUE(json.contains(key)) << key;
    }
}

}  // namespace
}  // namespace kestrova::testing
