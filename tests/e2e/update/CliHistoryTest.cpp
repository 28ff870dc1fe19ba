/*
 * End-to-end tests for the history verb and the history lines that update runs add. Each test runs
 * the CLI as a child process, usually against a simulated unit, then reads the history file back
 * through testHistory() and compares fields with what the run did. The fixture deletes the history
 * file before each test, so record counts start from zero. Some tests write the file by hand to
 * exercise listing filters and damaged-line handling. The POSIX-only tests kill a run mid-update
 * and place a FIFO, a symbolic link or a folder at the history path.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/stat.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CliProcess.h"
#include "support/SimulatorProcess.h"

namespace kestrova::testing {
namespace {

// Joins the samples folder with a file name, e.g. "tarvik-instrument.xs" becomes
// "<KESTROVA_SAMPLES>/tarvik-instrument.xs".
std::string sample(const std::string& name) {
    return std::string(KESTROVA_SAMPLES) + "/" + name;
}

// Runs the CLI to completion and returns its exit status; the parsed JSON and standard error are
// copied out only when the caller passes a non-null pointer for them.
int runCli(const std::vector<std::string>& arguments, nlohmann::json* json = nullptr,
           std::string* err = nullptr) {
    CliProcess cli(arguments);
    const int status = cli.wait();
    if (json) *json = cli.json();
    if (err) *err = cli.err();
    return status;
}

// Deleting the history file in SetUp makes every record count in a test relative to an empty file;
// removing a path that does not exist is not an error.
class CliHistory : public ::testing::Test {
  protected:
    void SetUp() override { std::filesystem::remove(testHistoryPath()); }
};

TEST_F(CliHistory, EveryUpdatePastTheFileCheckLeavesOneLine) {
    // The serial is set so the test can find it again in the record's unitBefore.
    SimulatorProcess sim(KESTROVA_SIM, {"--hislip", "0", "--serial", "SN-7"});
    ASSERT_TRUE(sim.ready());
    const std::string lan = sim.lanAddress();
    const std::string file = sample("tarvik-instrument.xs");
    // --no-reboot still writes history, while the --no-history run next writes none, so only this
    // run's records and the declined run's record are expected.
    EXPECT_EQ(runCli({"update", file, "--lan", lan, "--yes", "--no-reboot"}), 0);
    EXPECT_EQ(runCli({"update", file, "--lan", lan, "--yes", "--no-history"}), 0);
    // Declined: no unit was reached, but the run got past the file check.
    EXPECT_EQ(runCli({"update", file, "--lan", lan}), 1);
    // Rejected files and usage errors leave nothing.
    EXPECT_EQ(runCli({"update", "/nonexistent/fw.xs", "--lan", lan, "--yes"}), 66);
    // An empty --lan is a usage error (exit 64) and, like the missing file (66), leaves no record.
    EXPECT_EQ(runCli({"update", file, "--lan", "", "--yes"}), 64);

    // The update wrote a started record before it changed the unit and an ended one after;
    // the declined run changed nothing and wrote only its ended record.
    const auto records = testHistory();
    // Three lines: started and ended from the first update, and ended only from the declined run.
    ASSERT_EQ(records.size(), 3u);
    const nlohmann::json& started = records[0];
    const nlohmann::json& done = records[1];
    EXPECT_EQ(started["record"], "started");
    EXPECT_EQ(done["record"], "ended");
    // The 32-character runId is what pairs a started record with its ended record.
    EXPECT_EQ(started["runId"].get<std::string>().size(), 32u);
    EXPECT_EQ(started["runId"], done["runId"]);
    EXPECT_EQ(started["unitBefore"], done["unitBefore"]);
    EXPECT_EQ(started["startTime"], done["startTime"]);
    // The started record is written before the outcome is known, so it has no result field.
    EXPECT_FALSE(started.contains("result"));
    EXPECT_EQ(done["success"], true);
    EXPECT_EQ(done["result"], "The firmware update was successful.");
    // The file as an absolute path (on Windows "/work/..." gains its drive).
    EXPECT_EQ(done["filePath"], std::filesystem::absolute(file).string());
    // 64 characters is the hex length of a SHA-256 digest.
    EXPECT_EQ(done["sha256"].get<std::string>().size(), 64u);
    EXPECT_EQ(done["updateMethod"], "tarvik");
    EXPECT_EQ(done["imageType"], "instrumentimage");
    EXPECT_EQ(done["imagerev"], "A.02.00");
    EXPECT_EQ(done["target"]["interfaceName"], "TCPIP0");
    EXPECT_EQ(done["target"]["address"], lan);
    EXPECT_EQ(done["unitBefore"]["serial"], "SN-7");
    EXPECT_EQ(done["unitBefore"]["model"], "VX2040");
    EXPECT_EQ(done["unitBefore"]["revision"], "A.01.00");
    EXPECT_EQ(done["revisionAfter"], "A.02.00");
    EXPECT_EQ(done["dialogs"].size(), 2u);
    EXPECT_EQ(done["dialogs"][1]["answer"], "no");
    EXPECT_GT(done["bytesSent"].get<long long>(), 0);
    EXPECT_EQ(done["interrupted"], false);
    // The file format's utility revision and the program's own version, each by its name.
    EXPECT_EQ(done["utilityRevision"], "B.01.09");
    // The revision comes from the file format and is keyed utilityRevision; the program's own
    // version is keyed programVersion.
    EXPECT_FALSE(done.contains("toolVersion"));
    CliProcess version({"--version"});
    version.wait();
    // The stored programVersion must match what --version prints after the "kestrova-cli " prefix.
    EXPECT_EQ("kestrova-cli " + done["programVersion"].get<std::string>() + "\n",
              withLfLines(version.out()));
    // What the unit said, in its own letters.
    EXPECT_EQ(done["unitBefore"]["manufacturer"], "Vantrel Technologies");
    EXPECT_FALSE(done["operator"].get<std::string>().empty());
    EXPECT_FALSE(done["station"].get<std::string>().empty());
    for (const char* time : {"startTime", "endTime"}) {
        // 20 characters fits a UTC stamp such as 2026-01-01T00:00:00Z: 10 for the date, T, 8 for
        // the time, Z.
        EXPECT_EQ(done[time].get<std::string>().size(), 20u) << done[time];  // ...T..:..:..Z
    }
    const nlohmann::json& declined = records[2];
    EXPECT_EQ(declined["record"], "ended");
    EXPECT_NE(declined["runId"], done["runId"]);
    EXPECT_EQ(declined["success"], false);
    EXPECT_EQ(declined["result"], "The firmware update is canceled");
    // No unit was queried before the decline, so unitBefore is null and nothing was sent.
    EXPECT_TRUE(declined["unitBefore"].is_null());
    EXPECT_EQ(declined["bytesSent"], 0);
}

// `update --json` carries what the history keeps of the unit and the file; `history --csv`
// writes the calibration lab's record of the same run.
TEST_F(CliHistory, UpdateJsonAndTheCalibrationCsvNameTheUnitAndTheFile) {
    SimulatorProcess sim(KESTROVA_SIM, {"--hislip", "0", "--serial", "SN-8"});
    ASSERT_TRUE(sim.ready());
    const std::string file = sample("tarvik-instrument.xs");
    nlohmann::json report;
    ASSERT_EQ(runCli({"update", file, "--lan", sim.lanAddress(), "--yes", "--json"}, &report), 0);
    EXPECT_EQ(report["unit"]["manufacturer"], "Vantrel Technologies");
    EXPECT_EQ(report["unit"]["serial"], "SN-8");
    EXPECT_EQ(report["unit"]["revision"], "A.01.00");
    EXPECT_EQ(report["revisionAfter"], "A.02.00");
    // The run's started and ended records; the CSV has one line for the run.
    const auto records = testHistory();
    // Only this run is in the file, because the fixture emptied it.
    ASSERT_EQ(records.size(), 2u);
    const nlohmann::json& ended = records[1];
    EXPECT_EQ(ended["record"], "ended");
    EXPECT_EQ(report["sha256"], ended["sha256"]);

    CliProcess csv({"history", "--csv"});
    EXPECT_EQ(csv.wait(), 0) << csv.err();
    // The HiSLIP port's comma quotes the resource.
    const std::string expected =
        "date,station,resource,model,serial,before,after,file,sha256,outcome,operator\n" +
        ended["startTime"].get<std::string>() + "," + ended["station"].get<std::string>() +
        ",\"TCPIP0::" + sim.lanAddress() + "::INSTR\",VX2040,SN-8,A.01.00,A.02.00," +
        std::filesystem::absolute(file).string() + "," + ended["sha256"].get<std::string>() +
        ",updated," + ended["operator"].get<std::string>() + "\n";
    EXPECT_EQ(withLfLines(csv.out()), expected);
    // --csv and --json together are rejected as a usage error.
    EXPECT_EQ(runCli({"history", "--csv", "--json"}), 64);
}

TEST_F(CliHistory, ListingFiltersBySerialAndKeepsTheLastN) {
    // Four hand-written records with serials A1, B2, A1, A1 on days 01 to 04, so the filters can
    // be checked by which days come back.
    std::filesystem::create_directories(std::filesystem::path(testHistoryPath()).parent_path());
    std::ofstream file(testHistoryPath());
    int day = 0;
    for (const char* serial : {"A1", "B2", "A1", "A1"}) {
        file << nlohmann::json({{"startTime", "2026-01-0" + std::to_string(++day) + "T00:00:00Z"},
                                {"unitBefore", {{"serial", serial}, {"model", "VX2040"}}},
                                {"success", true},
                                {"result", "The firmware update was successful."}})
                    .dump()
             << "\n";
    }
    file.close();
    struct Case {
        std::vector<std::string> flags;
        std::vector<std::string> days;
    };
    // Each case pairs flags with the days expected, in file order. --limit keeps the last N after
    // the serial filter: A1 matches 01, 03 and 04, so --limit 2 leaves 03 and 04.
    const Case cases[] = {
        {{}, {"01", "02", "03", "04"}},
        {{"--serial", "A1"}, {"01", "03", "04"}},
        {{"--serial", "A1", "--limit", "2"}, {"03", "04"}},
        {{"--limit", "1"}, {"04"}},
        {{"--serial", "none"}, {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"history", "--json"};
        arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
        nlohmann::json listing;
        EXPECT_EQ(runCli(arguments, &listing), 0);
        std::vector<std::string> days;
        for (const auto& record : listing["records"]) {
            // Characters 8 and 9 of the stamp are the day, e.g. "04" from "2026-01-04T00:00:00Z".
            days.push_back(record["startTime"].get<std::string>().substr(8, 2));
        }
        EXPECT_EQ(days, c.days) << arguments.back();
    }
    // A limit of zero is a usage error, not an empty listing.
    EXPECT_EQ(runCli({"history", "--limit", "0"}), 64);
}

TEST_F(CliHistory, DamagedLinesAreSkippedAndTheRestIsRead) {
    std::filesystem::create_directories(std::filesystem::path(testHistoryPath()).parent_path());
    // Binary mode writes the bytes as given, with no line-ending translation.
    std::ofstream file(testHistoryPath(), std::ios::binary);
    file << R"({"startTime":"first","result":"ok"})"
         << "\n"
         << R"({"startTime":"torn","res)"
         << "\n"  // a write cut short
         << "\xff\xfe garbage\n"
         << "[1,2,3]\n"                                            // JSON, but not a record
         << "{\"pad\":\"" << std::string(2 << 20, 'x') << "\"}\n"  // longer than any record
         << "\n"
         << R"({"startTime":"last","result":"ok"})";  // no final line feed
    file.close();
    nlohmann::json listing;
    std::string err;
    EXPECT_EQ(runCli({"history", "--json"}, &listing, &err), 0);
    // Only the first and last lines are records. The torn line, the bytes that are not UTF-8, the
    // array and the oversized line make four damaged lines; the blank line is not counted, and the
    // last line is read without a final line feed.
    ASSERT_EQ(listing["records"].size(), 2u);
    EXPECT_EQ(listing["records"][0]["startTime"], "first");
    EXPECT_EQ(listing["records"][1]["startTime"], "last");
    EXPECT_EQ(listing["damagedLines"], 4);
    EXPECT_NE(err.find("skipped 4 damaged lines"), std::string::npos) << err;
}

#ifndef _WIN32
// kill -9 while the unit is in update mode (the start command sent, the end command never):
// the started record is on disk, and the listing says what may have become of the unit.
TEST_F(CliHistory, KilledRunLeavesItsStartedRecord) {
    // The serial carries an escape sequence so the listing's masking can be checked; the log lets
    // the test see how far the transfer got.
    TemporaryFolder folder("kestrova-killed");
    const std::string log = (folder.path() / "log").string();
    SimulatorProcess sim(KESTROVA_SIM, {"--hislip", "0", "--serial", "SN-\x1b[2J9", "--fault",
                                        "silent-at-block=2", "--log", log});
    ASSERT_TRUE(sim.ready());
    CliProcess cli({"update", sample("tarvik-instrument.xs"), "--lan", sim.lanAddress(), "--yes"});
    // Waiting until the simulator logs block 2 means the update has started, and so the started
    // record is on disk, before the kill.
    ASSERT_TRUE(waitForFileText(folder.path() / "log", "\"block\":2", std::chrono::seconds(60)));
    ASSERT_TRUE(cli.signal(SIGKILL));
    // A run ended by SIGKILL is reported as 128 + 9.
    EXPECT_EQ(cli.wait(), 128 + SIGKILL);

    const auto records = testHistory();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0]["record"], "started");
    EXPECT_EQ(records[0]["unitBefore"]["serial"], "SN-\x1b[2J9");
    EXPECT_EQ(records[0]["filePath"],
              std::filesystem::absolute(sample("tarvik-instrument.xs")).string());

    CliProcess listing({"history"});
    EXPECT_EQ(listing.wait(), 0);
    const std::string text = listing.out();
    // The escape byte is shown as '?', so the listing cannot clear the screen.
    EXPECT_NE(text.find("SN-?[2J9"), std::string::npos) << text;  // the unit's text, masked
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    EXPECT_NE(text.find("tarvik-instrument.xs"), std::string::npos) << text;
    EXPECT_NE(text.find("interrupted or killed \u2014 the unit may be in update mode"),
              std::string::npos)
        << text;

    // The same unit updated afterwards: the killed run stays listed beside the new one.
    SimulatorProcess again(KESTROVA_SIM, {"--hislip", "0"});
    ASSERT_TRUE(again.ready());
    EXPECT_EQ(runCli({"update", sample("tarvik-instrument.xs"), "--lan", again.lanAddress(),
                      "--yes", "--no-reboot"}),
              0);
    nlohmann::json json;
    EXPECT_EQ(runCli({"history", "--json"}, &json), 0);
    // Three lines are on disk (the killed run's started record and the new run's pair), but the
    // listing shows one entry per run.
    ASSERT_EQ(json["records"].size(), 2u) << json;
    EXPECT_EQ(json["records"][0]["record"], "started");
    EXPECT_EQ(json["records"][1]["record"], "ended");
    EXPECT_EQ(json["records"][1]["success"], true);
}

// Whatever stands at the history's path, the update runs, its exit status and outcome are
// those of the update, nothing waits for the path, and the reason is said once.
TEST_F(CliHistory, APathThatIsNoFileNeverChangesTheOutcome) {
    const std::filesystem::path path = testHistoryPath();
    const std::filesystem::path elsewhere = path.parent_path() / "elsewhere";
    struct Case {
        const char* name;
        // make builds the object at the history path; the second path is used only as the dangling
        // link's target.
        void (*make)(const std::filesystem::path& path, const std::filesystem::path& elsewhere);
        const char* reason;
    };
    const Case cases[] = {
        {"FIFO",
         [](const std::filesystem::path& at, const std::filesystem::path&) {
             // Opening a FIFO for writing blocks until a reader appears, so this case checks that
             // the update does not hang on it.
             ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
         },
         "is not a regular file"},
        {"dangling symbolic link",
         [](const std::filesystem::path& at, const std::filesystem::path& target) {
             std::filesystem::create_symlink(target, at);
         },
         "is a symbolic link"},
        {"folder",
         [](const std::filesystem::path& at, const std::filesystem::path&) {
             std::filesystem::create_directories(at);
         },
         "is not a regular file"},
    };
    SimulatorProcess sim(KESTROVA_SIM, {"--hislip", "0"});
    ASSERT_TRUE(sim.ready());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all also clears the folder left by an earlier case, so each case starts from an
        // empty path.
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path.parent_path());
        c.make(path, elsewhere);
        nlohmann::json report;
        std::string err;
        EXPECT_EQ(runCli({"update", sample("tarvik-instrument.xs"), "--lan", sim.lanAddress(),
                          "--yes", "--no-reboot", "--json"},
                         &report, &err),
                  0);
        EXPECT_EQ(report["success"], true);
        const std::string said =
            "the update history was not written: " + path.string() + " " + c.reason;
        // The reason must appear once: a second search starts just past the first match.
        const auto first = err.find(said);
        EXPECT_NE(first, std::string::npos) << err;
        EXPECT_EQ(err.find("history was not written", first + said.size()), std::string::npos)
            << err;
        // The CLI must not have created the link's target by writing through the link.
        EXPECT_FALSE(std::filesystem::exists(elsewhere));

        std::string listingErr;
        // The listing still exits 0 and names the same reason on standard error.
        EXPECT_EQ(runCli({"history"}, nullptr, &listingErr), 0);
        EXPECT_NE(listingErr.find(c.reason), std::string::npos) << listingErr;
    }
    // Clears the last case's object so nothing stands at the history path after this test.
    std::filesystem::remove_all(path);
}
#endif

// With no history file, the listing is an empty array and still reports the path it reads.
TEST_F(CliHistory, MissingHistoryIsEmpty) {
    nlohmann::json listing;
    EXPECT_EQ(runCli({"history", "--json"}, &listing), 0);
    EXPECT_EQ(listing["records"], nlohmann::json::array());
    EXPECT_EQ(listing["path"], testHistoryPath());
}

}  // namespace
}  // namespace kestrova::testing
