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
    ProgramResult result = runProgram(
        std::string(KESTROVA_BIN) + "/" + program + KESTROVA_EXE_SUFFIX, arguments,
        std::chrono::seconds(60));
    result.out = withLfLines(result.out);
    return result;
}

std::vector<std::string> programs() {
    std::vector<std::string> names;
    std::stringstream list(KESTROVA_PROGRAMS);
    for (std::string name; std::getline(list, name, ',');) names.push_back(name);
    return names;
}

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
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(version.out[program.size() + 1])))
            << version.out;
        const ProgramResult help = run(program, {"--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(firstLine(help.out), firstLine(version.out));
    }
}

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
        SCOPED_TRACE(std::string(c.program) + " " + (c.arguments.empty() ? "" : c.arguments[0]));
        EXPECT_EQ(run(c.program, c.arguments).status, 64);
    }
}

TEST(ProgramCommandLine, TheWizardRefusesUnknownOptionsAndExtraFilesWithItsUsage) {
    const auto names = programs();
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
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_NE(result.err.find("Usage: kestrova"), std::string::npos) << result.err;
    }
}

TEST(CliInfo, NamesTheLibraryBesideTheProgramAndWhatItSaysOfItself) {
    const ProgramResult info = run("kestrova-cli", {"info", "--json"});
    ASSERT_EQ(info.status, 0);
    const auto json = nlohmann::json::parse(info.out);
    const auto& visa = json["visa"];
    EXPECT_TRUE(visa["loaded"].get<bool>()) << info.out;
    // The versioned name, beside the program (the same file, however the system spells it).
    const std::string path = visa["path"].get<std::string>();
    std::error_code error;
    EXPECT_TRUE(std::filesystem::equivalent(path, std::string(KESTROVA_BIN) + "/" KESTROVA_VISA_FILE,
                                            error))
        << path;
    EXPECT_EQ(visa["flavour"], 1);
    EXPECT_EQ(visa["manufacturer"], "Vantrel Technologies");
    EXPECT_EQ(visa["implementationVersion"], "1.0.0");
    EXPECT_EQ(json["version"], firstLine(run("kestrova-cli", {"--version"}).out).substr(13));
#ifdef _WIN32
    // A raw Python string: in a plain one a folder such as C:\Users holds the escape \U.
    const std::string quotedPath = "r\"" + path + "\"";
#else
    const std::string quotedPath = "\"" + path + "\"";
#endif
    EXPECT_EQ(json["pyvisa"]["resourceManager"], "pyvisa.ResourceManager(" + quotedPath + ")");
    for (const char* key : {"gpib", "usbtmc", "aliasFiles", "historyFile"}) {
        EXPECT_TRUE(json.contains(key)) << key;
    }
}

}  // namespace
}  // namespace kestrova::testing
