#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "DamagedImages.h"
#include "SimProcess.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

struct CliRun {
    int exitCode = -1;
    std::string out;
    nlohmann::json json;
};

// Runs kestrova-cli with the arguments (already quoted for the shell), standard input not a
// terminal, standard error discarded.
CliRun runCli(const std::string& arguments) {
    const std::string command =
        std::string(KESTROVA_CLI) + " " + arguments + " </dev/null 2>/dev/null";
    CliRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[4096];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.json = nlohmann::json::parse(run.out, nullptr, false);
    return run;
}

std::string sample(const std::string& name) {
    return std::string(KESTROVA_SAMPLES) + "/" + name;
}

class CliUpdate : public ::testing::Test {
  protected:
    CliRun update(const std::string& file, const std::string& flags,
                  std::vector<std::string> simArguments = {}) {
        simArguments.insert(simArguments.end(), {"--hislip", "0"});
        SimProcess sim(KESTROVA_SIM, simArguments);
        EXPECT_TRUE(sim.ready());
        return runCli("update " + file + " --lan '" + sim.lanAddress() + "' --json " + flags);
    }

    static std::vector<std::string> answers(const CliRun& run) {
        std::vector<std::string> list;
        for (const auto& dialog : run.json["dialogs"]) {
            list.push_back(dialog["caption"].get<std::string>() + ": " +
                           dialog["answer"].get<std::string>());
        }
        return list;
    }
};

TEST_F(CliUpdate, YesRunsTheWholeUpdateAndReportsIt) {
    const CliRun run = update(sample("tarvik-instrument.xs"), "--yes");
    ASSERT_TRUE(run.json.is_object()) << run.out;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.json["success"], true);
    EXPECT_EQ(run.json["result"], "The firmware update was successful.");
    EXPECT_EQ(run.json["interfaceName"], "TCPIP0");
    EXPECT_EQ(run.json["filePath"], sample("tarvik-instrument.xs"));
    EXPECT_GT(run.json["bytesSent"].get<long long>(), 0);
    EXPECT_EQ(answers(run),
              (std::vector<std::string>{"Confirm Firmware Update: yes", "Kestrova: yes"}));
    EXPECT_EQ(run.json["dialogs"][1]["buttons"], "yesno");
    EXPECT_EQ(run.json["dialogs"][1]["icon"], "question");
}

TEST_F(CliUpdate, FlagsAnswerEachQuestion) {
    struct Case {
        const char* name;
        const char* flags;
        std::vector<std::string> simArguments;
        int exitCode;
        const char* result;
        std::vector<std::string> answers;
    };
    const std::string older = "The firmware update is canceled";
    const Case cases[] = {
        {"no --yes declines the update",
         "",
         {},
         1,
         "The firmware update is canceled",
         {"Confirm Firmware Update: no"}},
        {"--no-reboot",
         "--yes --no-reboot",
         {},
         0,
         "The firmware update was successful.",
         {"Confirm Firmware Update: yes", "Kestrova: no"}},
        {"older file refused",
         "--yes",
         {"--revision", "A.09.00"},
         1,
         "The firmware update is canceled",
         {"Confirm Firmware Update: yes", "Warning: cancel"}},
        {"older file allowed",
         "--yes --allow-older --no-reboot",
         {"--revision", "A.09.00"},
         0,
         "The firmware update was successful.",
         {"Confirm Firmware Update: yes", "Warning: ok", "Kestrova: no"}},
        {"unsupported model",
         "--yes",
         {"--model", "VX9999"},
         1,
         "The firmware file does not support model VX9999.",
         {"Confirm Firmware Update: yes"}},
        {"--bypass",
         "--yes --bypass --no-reboot",
         {"--model", "VX9999"},
         0,
         "The firmware update was successful.",
         {"Confirm Firmware Update: yes", "Warning: ok", "Kestrova: no"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CliRun run = update(sample("tarvik-instrument.xs"), c.flags, c.simArguments);
        ASSERT_TRUE(run.json.is_object()) << run.out;
        EXPECT_EQ(run.exitCode, c.exitCode);
        EXPECT_EQ(run.json["result"], c.result);
        EXPECT_EQ(answers(run), c.answers);
    }
}

TEST_F(CliUpdate, PathsNeverSwitchTheChecksOff) {
    // A file path holding "/b" leaves the checks on; only --bypass turns them off.
    const fs::path dir = fs::temp_directory_path() / ("kestrova-cli-" + std::to_string(getpid()));
    fs::create_directories(dir / "build");
    const fs::path file = dir / "build" / "fw.xs";
    fs::copy_file(sample("tarvik-instrument.xs"), file, fs::copy_options::overwrite_existing);
    const CliRun run = update(file.string(), "--yes", {"--model", "VX9999"});
    fs::remove_all(dir);
    EXPECT_EQ(run.json["result"], "The firmware file does not support model VX9999.") << run.out;
}

std::string slurp(const fs::path& path) {
    std::string text;
    if (FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            text.append(buffer, n);
        }
        std::fclose(file);
    }
    return text;
}

// The simulator's log names every command it received; a damaged file must leave it empty:
// the run ends before the connection, so not even the identification reaches the unit.
TEST(CliUpdateImage, DamagedImagesNeverReachTheUnit) {
    const std::string good = sample("tarvik-instrument.xs");
    std::string goodDigest;  // as a digest published with the firmware would be made
    if (FILE* pipe = popen(("sha256sum '" + good + "'").c_str(), "r")) {
        char text[65] = {};
        if (std::fread(text, 1, 64, pipe) == 64) goodDigest = text;
        pclose(pipe);
    }
    ASSERT_EQ(goodDigest.size(), 64u);
    const fs::path log = fs::temp_directory_path() / ("kestrova-sim-" + std::to_string(getpid()));
    for (const DamagedImage& c : kDamagedImages) {
        SCOPED_TRACE(c.file);
        SimProcess sim(KESTROVA_SIM, {"--family", c.family, "--hislip", "0", "--log", log.string()});
        ASSERT_TRUE(sim.ready());
        const CliRun run = runCli("update '" + std::string(KESTROVA_FIRMWARE_FIXTURES) + "/" +
                                  c.file + "' --lan '" + sim.lanAddress() + "' --yes --json");
        ASSERT_TRUE(run.json.is_object()) << run.out;
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.json["success"], false);
        EXPECT_EQ(run.json["result"], std::string("The firmware update was not started: the "
                                                  "firmware image is damaged (line ") +
                                          std::to_string(c.line) + ": " + c.fault +
                                          "). Nothing was sent to the unit.");
        ASSERT_EQ(run.json["dialogs"].size(), 1u);  // no confirmation asked
        EXPECT_EQ(run.json["dialogs"][0]["caption"], "Error");
        EXPECT_EQ(run.json["bytesSent"], 0);
        EXPECT_EQ(slurp(log), "");
    }

    // --sha256 refuses another digest the same way; the published digest lets the file go,
    // and then the log shows what a connection writes there.
    {
        SimProcess sim(KESTROVA_SIM, {"--hislip", "0", "--log", log.string()});
        const CliRun run = runCli("update '" + good + "' --lan '" + sim.lanAddress() +
                                  "' --yes --json --sha256 " + std::string(64, '0'));
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.json["result"],
                  "The firmware update was not started: the SHA-256 of the firmware file differs "
                  "from the one given. Nothing was sent to the unit.");
        EXPECT_EQ(slurp(log), "");
    }
    {
        SimProcess sim(KESTROVA_SIM, {"--hislip", "0", "--log", log.string()});
        std::string upper = goodDigest;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const CliRun run = runCli("update '" + good + "' --lan '" + sim.lanAddress() +
                                  "' --yes --no-reboot --json --sha256 " + upper);
        EXPECT_EQ(run.exitCode, 0) << run.out;
        EXPECT_NE(slurp(log).find("\"event\":\"command\""), std::string::npos);
    }
    fs::remove(log);
}

TEST(CliUpdateUsage, UsbRetryWarningIsCancelledWithoutATerminal) {
    const CliRun run =
        runCli("update " + sample("tarvik-instrument.xs") + " --usb nosuchalias --yes --json");
    ASSERT_TRUE(run.json.is_object()) << run.out;
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.json["dialogs"].size(), 2u);
    EXPECT_EQ(run.json["dialogs"][1]["caption"], "Warning");
    EXPECT_EQ(run.json["dialogs"][1]["answer"], "cancel");
    EXPECT_EQ(run.json["result"].get<std::string>().rfind(
                  "No upgradeable instrument found. Interface USB0, Address nosuchalias, VISA I/O "
                  "library.\nI/O library error:  ",
                  0),
              0u);
}

TEST(CliUpdateUsage, ExitStatuses) {
    EXPECT_EQ(runCli("update " + sample("tarvik-instrument.xs")).exitCode, 64);
    EXPECT_EQ(runCli("update " + sample("tarvik-instrument.xs") + " --gpib 31").exitCode, 64);
    EXPECT_EQ(runCli("update " + sample("tarvik-instrument.xs") + " --gpib 5 --usb x").exitCode,
              64);
    EXPECT_EQ(runCli("update " + sample("tarvik-instrument.xs") + " --gpib 5 --sha256 abc").exitCode,
              64);
    const CliRun missing = runCli("update /nonexistent/fw.xs --gpib 5 --json");
    EXPECT_EQ(missing.exitCode, 66);  // the same status as inspect's
    EXPECT_EQ(runCli("update " + sample("../README.md") + " --gpib 5").exitCode, 2);
    EXPECT_EQ(missing.json["success"], false);
    const CliRun noProcedure = runCli("update " + sample("pelvorandrim.xs") + " --usb x --yes");
    EXPECT_EQ(noProcedure.exitCode, 1);
    EXPECT_NE(noProcedure.out.find("no update procedure"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::testing
