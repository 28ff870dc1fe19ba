/*
 * Runs kestrova-cli end to end against kestrova-sim and checks what it reports and what reached
 * the unit. Each run is started, waited to its end, and its standard output is parsed as the
 * --json report. Tests then compare the exit status, the result text and the ordered dialog
 * answers. The CliUpdate fixture starts a fresh simulator for every update() call, so no unit
 * state carries from one case to the next. The image tests read the simulator's command log, where
 * an empty log proves the run ended before any connection. The usage tests need no simulator at
 * all.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "firmware/FileDigest.h"
#include "firmware/FirmwareImage.h"
#include "support/DamagedImages.h"
#include "support/SimulatorProcess.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

// exitCode keeps -1 when wait() ran past its timeout; json is a discarded value when the output
// was not JSON, which the tests catch with is_object() before reading any field.
struct CliRun {
    int exitCode = -1;
    std::string out;
    nlohmann::json json;
};

// Runs kestrova-cli to its end, standard input not a terminal.
CliRun runCli(const std::vector<std::string>& arguments) {
    // Output::Files leaves standard input on the null device, so only flags such as --yes answer
    // the questions; wait() gives up after its default 120 s.
    CliProcess cli(arguments);
    CliRun run;
    run.exitCode = cli.wait();
    run.out = cli.out();
    // Parsing without exceptions turns text that is not JSON, such as a usage message, into a
    // discarded value instead of throwing.
    run.json = nlohmann::json::parse(run.out, nullptr, false);
    return run;
}

std::string sample(const std::string& name) {
    return std::string(KESTROVA_SAMPLES) + "/" + name;
}

// `head`, then `tail`.
std::vector<std::string> joined(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
    // head arrives by value, so the caller's list stays as it was: joined({"update", "f"},
    // {"--yes"}) gives {"update", "f", "--yes"}.
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class CliUpdate : public ::testing::Test {
  protected:
    CliRun update(const std::string& file, const std::vector<std::string>& flags,
                  std::vector<std::string> simArguments = {}) {
        // Appended after the case's own arguments, so every simulator here also gets "--hislip 0".
        simArguments.insert(simArguments.end(), {"--hislip", "0"});
        // The simulator lives only for this call: runCli waits for the CLI's end before it
        // returns, and the unit goes after that.
        SimulatorProcess sim(KESTROVA_SIM, simArguments);
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and so
        // only work in functions returning void.
        EXPECT_TRUE(sim.ready());
        return runCli(joined({"update", file, "--lan", sim.lanAddress(), "--json"}, flags));
    }

    // One "caption: answer" string per dialog, in the order they were asked, e.g. "Confirm
    // Firmware Update: yes".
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
    const CliRun run = update(sample("tarvik-instrument.xs"), {"--yes"});
    ASSERT_TRUE(run.json.is_object()) << run.out;
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.json["success"], true);
    EXPECT_EQ(run.json["result"], "The firmware update was successful.");
    EXPECT_EQ(run.json["interfaceName"], "TCPIP0");
    EXPECT_EQ(run.json["filePath"], sample("tarvik-instrument.xs"));
    EXPECT_GT(run.json["bytesSent"].get<long long>(), 0);
    // --yes answers both the confirmation and the reboot question captioned Kestrova; dialogs[1]
    // is that reboot question, asked with yes and no buttons.
    EXPECT_EQ(answers(run),
              (std::vector<std::string>{"Confirm Firmware Update: yes", "Kestrova: yes"}));
    EXPECT_EQ(run.json["dialogs"][1]["buttons"], "yesno");
    EXPECT_EQ(run.json["dialogs"][1]["icon"], "question");
}

TEST_F(CliUpdate, FlagsAnswerEachQuestion) {
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        std::vector<std::string> simArguments;
        int exitCode;
        const char* result;
        std::vector<std::string> answers;
    };
    const std::string older = "The firmware update is canceled";
    // --no-reboot turns the reboot answer to no. --allow-older and --bypass each turn a cancelled
    // Warning into ok. Without them the run ends with status 1 before any reboot question.
    const Case cases[] = {
        {"no --yes declines the update",
         {},
         {},
         1,
         "The firmware update is canceled",
         {"Confirm Firmware Update: no"}},
        {"--no-reboot",
         {"--yes", "--no-reboot"},
         {},
         0,
         "The firmware update was successful.",
         {"Confirm Firmware Update: yes", "Kestrova: no"}},
        {"older file refused",
         {"--yes"},
         {"--revision", "A.09.00"},
         1,
         "The firmware update is canceled",
         {"Confirm Firmware Update: yes", "Warning: cancel"}},
        {"older file allowed",
         {"--yes", "--allow-older", "--no-reboot"},
         {"--revision", "A.09.00"},
         0,
         "The firmware update was successful.",
         {"Confirm Firmware Update: yes", "Warning: ok", "Kestrova: no"}},
        {"unsupported model",
         {"--yes"},
         {"--model", "VX9999"},
         1,
         "The firmware file does not support model VX9999.",
         {"Confirm Firmware Update: yes"}},
        {"--bypass",
         {"--yes", "--bypass", "--no-reboot"},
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
    const TemporaryFolder dir("kestrova-cli");
    fs::create_directories(dir / "build");
    // The path holds "/b" through its build folder, yet the model check still refuses VX9999
    // below.
    const std::string file = dir.path().string() + "/build/fw.xs";
    fs::copy_file(sample("tarvik-instrument.xs"), file, fs::copy_options::overwrite_existing);
    const CliRun run = update(file, {"--yes"}, {"--model", "VX9999"});
    EXPECT_EQ(run.json["result"], "The firmware file does not support model VX9999.") << run.out;
}

// The simulator's log names every command it received; a damaged file must leave it empty:
// the run ends before the connection, so not even the identification reaches the unit.
TEST(CliUpdateImage, DamagedImagesNeverReachTheUnit) {
    const std::string good = sample("tarvik-instrument.xs");
    std::string goodDigest;  // as a digest published with the firmware would be made
    ASSERT_TRUE(fileSha256Hex(good, goodDigest));
    const TemporaryFolder folder("kestrova-sim");
    const fs::path log = folder / "log";
    // Every case writes to the same log path, so each run must leave it empty for the later checks
    // to hold.
    for (const DamagedImage& c : kDamagedImages) {
        SCOPED_TRACE(c.file);
        SimulatorProcess sim(KESTROVA_SIM,
                             {"--family", c.family, "--hislip", "0", "--log", log.string()});
        ASSERT_TRUE(sim.ready());
        const CliRun run = runCli({"update", std::string(KESTROVA_FIRMWARE_FIXTURES) + "/" + c.file,
                                   "--lan", sim.lanAddress(), "--yes", "--json"});
        ASSERT_TRUE(run.json.is_object()) << run.out;
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.json["success"], false);
        EXPECT_EQ(run.json["result"], std::string("The firmware update was not started: the "
                                                  "firmware image is damaged (line ") +
                                          std::to_string(c.line) + ": " + c.fault +
                                          "). Nothing was sent to the unit.");
        // A single Error dialog: the run stopped before the confirmation question.
        ASSERT_EQ(run.json["dialogs"].size(), 1u);  // no confirmation asked
        EXPECT_EQ(run.json["dialogs"][0]["caption"], "Error");
        EXPECT_EQ(run.json["bytesSent"], 0);
        // Empty even of "*idn?": the CLI never opened the connection.
        EXPECT_EQ(fileText(log), "");
    }

    // --sha256 refuses another digest the same way; the published digest lets the file go,
    // and then the log shows what a connection writes there.
    {
        SimulatorProcess sim(KESTROVA_SIM, {"--hislip", "0", "--log", log.string()});
        const CliRun run = runCli({"update", good, "--lan", sim.lanAddress(), "--yes", "--json",
                                   "--sha256", std::string(64, '0')});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_EQ(run.json["result"],
                  "The firmware update was not started: the SHA-256 of the firmware file differs "
                  "from the one given. Nothing was sent to the unit.");
        EXPECT_EQ(fileText(log), "");
    }
    {
        SimulatorProcess sim(KESTROVA_SIM, {"--hislip", "0", "--log", log.string()});
        // Upper-case hex must be accepted as the same digest.
        std::string upper = goodDigest;
        for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        const CliRun run = runCli({"update", good, "--lan", sim.lanAddress(), "--yes",
                                   "--no-reboot", "--json", "--sha256", upper});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        // A command event here shows the log is written once a connection is made, so the empty
        // logs above mean none was made.
        EXPECT_NE(fileText(log).find("\"event\":\"command\""), std::string::npos);
    }
}

// A fleet's target takes the fleet's check (--checked-image, with --sha256) only for the file
// the fleet checked: for another file, one written since or a value it cannot read, it checks
// the file itself, and a damaged image is refused before anything reaches the unit.
TEST(CliUpdateImage, AFleetsCheckIsTakenOnlyForTheFileItChecked) {
    const std::string good = sample("tarvik-instrument.xs");
    const std::string damaged = std::string(KESTROVA_FIRMWARE_FIXTURES) + "/image-flipped-bit.xs";
    std::string digest;
    ASSERT_TRUE(fileSha256Hex(damaged, digest));
    // Builds the --checked-image value as six comma-separated numbers: image characters, longest
    // line, file size, modification time in ns, device and file number. A sizeChange of 1 gives a
    // size the file no longer has, as for a file written after its check.
    const auto stampOf = [](const std::string& path, std::int64_t sizeChange) {
        FirmwareImage image;
        FirmwareHeader header;
        EXPECT_TRUE(image.open(path) && image.checkImage(header));
        const FileStamp& stamp = image.checkedStamp();
        return std::to_string(image.imageChars()) + "," + std::to_string(image.longestLine()) +
               "," + std::to_string(stamp.size + sizeChange) + "," +
               std::to_string(stamp.modifiedNs) + "," + std::to_string(stamp.device) + "," +
               std::to_string(stamp.fileNumber);
    };
    struct Case {
        const char* name;
        std::string checkedImage;
        bool taken;
    };
    const Case cases[] = {
        {"another file's check", stampOf(good, 0), false},
        {"the file written since", stampOf(damaged, 1), false},
        {"not a value", "1,2,3", false},
        {"the file checked", stampOf(damaged, 0), true},
    };
    const TemporaryFolder folder("kestrova-sim");
    const fs::path log = folder / "log";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatorProcess sim(KESTROVA_SIM, {"--hislip", "0", "--log", log.string()});
        ASSERT_TRUE(sim.ready());
        const CliRun run =
            runCli({"update", damaged, "--lan", sim.lanAddress(), "--yes", "--no-reboot", "--json",
                    "--sha256", digest, "--checked-image", c.checkedImage});
        // A status other than 2 and a non-empty log show that the damaged bytes were not checked
        // again and the CLI went on to connect.
        if (c.taken) {
            // The fleet vouched for these very bytes: the target does not read them twice.
            EXPECT_NE(run.exitCode, 2) << run.out;
            EXPECT_NE(fileText(log), "");
        } else {
            EXPECT_EQ(run.exitCode, 2) << run.out;
            EXPECT_EQ(fileText(log), "");
        }
    }
}

TEST(CliUpdateUsage, UsbRetryWarningIsCancelledWithoutATerminal) {
    const CliRun run = runCli(
        {"update", sample("tarvik-instrument.xs"), "--usb", "nosuchalias", "--yes", "--json"});
    ASSERT_TRUE(run.json.is_object()) << run.out;
    EXPECT_EQ(run.exitCode, 1);
    // The second dialog is the USB retry warning; with no terminal it is answered cancel, and the
    // run exits 1.
    ASSERT_EQ(run.json["dialogs"].size(), 2u);
    EXPECT_EQ(run.json["dialogs"][1]["caption"], "Warning");
    EXPECT_EQ(run.json["dialogs"][1]["answer"], "cancel");
    // rfind from position 0 can only return 0, so this checks that the result begins with the
    // text; the I/O library's message that follows is not compared.
    EXPECT_EQ(run.json["result"].get<std::string>().rfind(
                  "No upgradeable instrument found. Interface USB0, Address nosuchalias, VISA I/O "
                  "library.\nI/O library error:  ",
                  0),
              0u);
}

TEST(CliUpdateUsage, ExitStatuses) {
    const std::string file = sample("tarvik-instrument.xs");
    // 64 for usage errors: no interface given, GPIB address 31, two interfaces at once, or a
    // --sha256 that is not 64 hex digits.
    EXPECT_EQ(runCli({"update", file}).exitCode, 64);
    EXPECT_EQ(runCli({"update", file, "--gpib", "31"}).exitCode, 64);
    EXPECT_EQ(runCli({"update", file, "--gpib", "5", "--usb", "x"}).exitCode, 64);
    EXPECT_EQ(runCli({"update", file, "--gpib", "5", "--sha256", "abc"}).exitCode, 64);
    const CliRun missing = runCli({"update", "/nonexistent/fw.xs", "--gpib", "5", "--json"});
    EXPECT_EQ(missing.exitCode, 66);  // the same status as inspect's
    // A file that is not a firmware image exits 2, as the damaged images do.
    EXPECT_EQ(runCli({"update", sample("../README.md"), "--gpib", "5"}).exitCode, 2);
    EXPECT_EQ(missing.json["success"], false);
    // Without --json the output is plain text, hence the search in out rather than a JSON field.
    const CliRun noProcedure = runCli({"update", sample("pelvorandrim.xs"), "--usb", "x", "--yes"});
    EXPECT_EQ(noProcedure.exitCode, 1);
    EXPECT_NE(noProcedure.out.find("no update procedure"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::testing
