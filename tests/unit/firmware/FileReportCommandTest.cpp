// Runs kestrova-cli inspect as a program, the way scripts use it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "firmware/FileDigest.h"
#include "platform/ChildProcess.h"
#include "support/DamagedImages.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Paths handed to the build as macros: the built program, the edge-case fixtures, and the sample
// files.
const std::string kCli = KESTROVA_CLI;
const std::string kFixtures = KESTROVA_FIRMWARE_FIXTURES;
const std::string kSamples = KESTROVA_SAMPLES;

// The message every validation rejection prints; its double space is part of the expected text.
const std::string kNotAFirmwareFile =
    "The file chosen is not a firmware revision file or the firmware revision file is "
    "corrupted.  Please select another file.";

using CliRun = kestrova::testing::ProgramResult;

class InspectCommand : public ::testing::Test {
  protected:
    // Prepends the inspect verb, runs the program with a 60-second limit, and passes both streams
    // through withLfLines so each check compares one line-ending form.
    CliRun inspect(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "inspect");
        CliRun run = kestrova::testing::runProgram(kCli, arguments, std::chrono::seconds(60));
        run.out = kestrova::testing::withLfLines(run.out);
        run.err = kestrova::testing::withLfLines(run.err);
        return run;
    }

    kestrova::testing::TemporaryFolder folder_;
    // Declared after folder_, so the folder exists before the reference is bound; members are
    // initialised in declaration order.
    const fs::path& dir_ = folder_.path();
};

// The header JSON of a file from which nothing was read: length 0, every text field empty and
// every list empty. Tests copy it and fill in the fields a fixture supplies.
json emptyHeader() {
    return {{"headerlength", 0},
            {"supportedio", ""},
            {"imagerev", ""},
            {"revsAbove", ""},
            {"revsBelow", ""},
            {"utilityrev", ""},
            {"updatedescription", ""},
            {"imagechecksum", ""},
            {"imageaddress", ""},
            {"updatemethod", ""},
            {"imagetype", ""},
            {"maxblocksize", ""},
            {"imagesize", ""},
            {"models", json::array()},
            {"excludedRevs", json::array()},
            {"rangeLows", json::array()},
            {"rangeHighs", json::array()}};
}

TEST_F(InspectCommand, RejectedByValidationReportsTheHeaderAsRead) {
    const std::string path = kFixtures + "/tarvik-no-maxblocksize.xs";
    const CliRun run = inspect({path, "--json"});
    // Status 2 marks a rejected file; 66 is used when the file cannot be opened and 64 for usage
    // errors.
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "Error: " + kNotAFirmwareFile + "\n");

    // Even a rejected file reports the header fields as they were read, while completenessProven
    // stays true and image is null.
    json header = emptyHeader();
    header["headerlength"] = 11;
    header["updatedescription"] =
        "Vantrel VX2040/VX2060 firmware A.02.00 (tarvik, instrumentimage)";
    header["models"] = {"VX2040", "VX2060"};
    header["imagerev"] = "A.02.00";
    header["utilityrev"] = "B.01.09";
    header["supportedio"] = "gpib,lan,usb";
    header["updatemethod"] = "tarvik";
    header["imagetype"] = "instrumentimage";
    header["imageaddress"] = "00100000";
    header["imagesize"] = "64";
    const json expected = {
        {"accepted", false},
        {"filePath", path},
        {"messages",
         {{{"caption", "Error"}, {"text", kNotAFirmwareFile}, {"icon", "exclamation"}}}},
        {"header", header},
        {"completenessProven", true},
        {"image", nullptr}};
    // Comparing the whole parsed JSON also checks that no unexpected key appears.
    EXPECT_EQ(json::parse(run.out), expected);
}

TEST_F(InspectCommand, BlockSizeThatIsNotANumberIsRefused) {
    const CliRun run = inspect({kFixtures + "/tarvik-maxblocksize-not-a-number.xs", "--json"});
    EXPECT_EQ(run.status, 2);
    const json out = json::parse(run.out);
    // The invalid value is reported verbatim, not dropped.
    EXPECT_EQ(out["header"]["maxblocksize"], "4k");
    EXPECT_EQ(out["messages"][0]["text"], kNotAFirmwareFile);
}

TEST_F(InspectCommand, NewerUtilityRevisionAsksForANewerProgramWithoutIcon) {
    const CliRun run = inspect({kFixtures + "/utilityrev-newer.xs", "--json"});
    EXPECT_EQ(run.status, 2);
    const json out = json::parse(run.out);
    // Unlike the other rejections, this message carries icon none.
    EXPECT_EQ(out["messages"],
              json::parse(R"([{"caption":"Error","icon":"none","text":"The Utility is not )"
                          R"(compatible with this firmware Revision file.  Please obtain a )"
                          R"(new copy of this Utility."}])"));
    EXPECT_EQ(out["header"]["utilityrev"], "B.01.10");
}

TEST_F(InspectCommand, RejectedByTheReaderNamesThePath) {
    const std::string path = kFixtures + "/header-bom.xs";
    // The path may follow --json; option order does not matter.
    const CliRun run = inspect({"--json", path});
    EXPECT_EQ(run.status, 2);
    const std::string text =
        "The file, \"" + path +
        "\", is not a valid firmware update file.  Please select another file.";
    EXPECT_EQ(run.err, "Error: " + text + "\n");
    const json out = json::parse(run.out);
    EXPECT_EQ(out["messages"],
              json({{{"caption", "Error"}, {"text", text}, {"icon", "exclamation"}}}));
    // When the reader refuses the file, no header field is reported.
    EXPECT_EQ(out["header"], emptyHeader());
}

TEST_F(InspectCommand, FileThatCannotBeOpened) {
    const std::string path = (dir_ / "missing.xs").string();
    const CliRun run = inspect({path, "--json"});
    EXPECT_EQ(run.status, 66);  // the same status as update's
    const std::string text = "Cannot open the firmware file \"" + path + "\".";
    EXPECT_EQ(run.err, "Error: " + text + "\n");
    EXPECT_EQ(json::parse(run.out)["messages"],
              json({{{"caption", "Error"}, {"text", text}, {"icon", "exclamation"}}}));

    const std::string folder = dir_.string();
    // Without --json the same status holds for a folder.
    EXPECT_EQ(inspect({folder}).status, 66);  // a folder is not a file
}

TEST_F(InspectCommand, UsageErrors) {
    EXPECT_EQ(inspect({}).status, 64);
    // a.xs does not exist, yet the status is 64, not 66, so the unknown option is refused before
    // the file is opened.
    EXPECT_EQ(inspect({"a.xs", "--colour"}).status, 64);
}

TEST_F(InspectCommand, EverySampleIsAccepted) {
    // Only .xs entries are counted; the final check of six catches a sample folder that shrank or
    // grew.
    int samples = 0;
    for (const auto& entry : fs::directory_iterator(kSamples)) {
        if (entry.path().extension() != ".xs") continue;
        ++samples;
        const CliRun run = inspect({"--json", entry.path().string()});
        EXPECT_EQ(run.status, 0) << entry.path();
        const json out = json::parse(run.out);
        // A durnel file states no image size: only its note, and only for it.
        const bool durnel =
            out["header"]["updatemethod"].get<std::string>().rfind("durnel", 0) == 0;
        // A durnel sample must write its note to stderr and leave completeness unproven; every
        // other sample must keep stderr empty.
        EXPECT_EQ(run.err.empty(), !durnel) << run.err;
        EXPECT_EQ(out["completenessProven"], !durnel);
        EXPECT_EQ(out["accepted"], true);
        EXPECT_EQ(out["messages"], json::array());
        EXPECT_EQ(out["header"]["models"], json({"VX2040", "VX2060"}));
        EXPECT_EQ(out["header"]["imagerev"], "A.02.00");
    }
    EXPECT_EQ(samples, 6);
}

TEST_F(InspectCommand, ReadableOutputOfAnAcceptedFile) {
    const CliRun run = inspect({kSamples + "/tarvik-instrument.xs"});
    EXPECT_EQ(run.status, 0);
    // Labels are padded to one column width, so the spaces are part of what is matched.
    EXPECT_NE(run.out.find("models:             VX2040, VX2060\n"), std::string::npos);
    EXPECT_NE(run.out.find("maxblocksize:       4096\n"), std::string::npos);
    EXPECT_TRUE(run.out.ends_with("accepted\n"));
}

TEST_F(InspectCommand, DamagedImagesAreRejectedNamingTheLineAndTheFault) {
    // Each kDamagedImages entry gives a fixture file, the line the fault is reported at and the
    // fault text, and both the JSON and the readable report are checked.
    for (const auto& c : kestrova::testing::kDamagedImages) {
        SCOPED_TRACE(c.file);
        const std::string path = kFixtures + "/" + c.file;
        const std::string text = "The firmware image in the file, \"" + path +
                                 "\", is damaged at line " + std::to_string(c.line) + ": " +
                                 c.fault + ".  Please select another file.";
        const CliRun run = inspect({"--json", path});
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err, "Error: " + text + "\n");
        const json out = json::parse(run.out);
        EXPECT_EQ(out["accepted"], false);
        EXPECT_EQ(out["messages"],
                  json({{{"caption", "Error"}, {"text", text}, {"icon", "exclamation"}}}));
        EXPECT_EQ(out["image"]["passed"], false);
        // The fault appears both in the message and as a structured pair of line and text.
        EXPECT_EQ(out["image"]["fault"], json({{"line", c.line}, {"text", c.fault}}));

        const CliRun readable = inspect({path});
        EXPECT_EQ(readable.status, 2);
        EXPECT_NE(readable.out.find("image fault:        line " + std::to_string(c.line) + ": " +
                                    c.fault + "\n"),
                  std::string::npos)
            << readable.out;
        EXPECT_TRUE(readable.out.ends_with("rejected\n"));
    }
}

TEST_F(InspectCommand, AnAcceptedFileReportsItsImageAndDigest) {
    const std::string path = kSamples + "/tarvik-instrument.xs";
    std::string digest;
    // The digest comes from fileSha256Hex directly, so the report must agree with an independent
    // computation.
    ASSERT_TRUE(kestrova::fileSha256Hex(path, digest));
    const CliRun run = inspect({"--json", path});
    EXPECT_EQ(run.status, 0);
    // 256 S3 records holding 8192 data bytes average 32 bytes each, and the one range from
    // 00100000 to 00101FFF spans 0x2000, that is 8192 bytes.
    const json expected = {
        {"passed", true},
        {"sha256", digest},
        {"firstLine", 14},
        {"records",
         {{"S0", 1},
          {"S1", 0},
          {"S2", 0},
          {"S3", 256},
          {"S5", 0},
          {"S6", 0},
          {"S7", 1},
          {"S8", 0},
          {"S9", 0}}},
        {"dataBytes", 8192},
        {"ranges", {{{"first", "00100000"}, {"last", "00101FFF"}, {"bytes", 8192}}}},
        {"s0Text", "A.02.00"},
        {"fault", nullptr},
        {"warnings", json::array()}};
    EXPECT_EQ(json::parse(run.out)["image"], expected);

    const CliRun readable = inspect({path});
    // The readable report lists only record types with a nonzero count.
    EXPECT_NE(readable.out.find("sha256:             " + digest +
                                "\n"
                                "image records:      S0 1, S3 256, S7 1\n"
                                "image data bytes:   8192\n"
                                "image ranges:       00100000-00101FFF\n"
                                "accepted\n"),
              std::string::npos)
        << readable.out;
}

TEST_F(InspectCommand, TextThatIsNotUtf8StillGivesJson) {
    const fs::path path = dir_ / "latin1.xs";
    // Three header lines, the second ending in the byte \xe9, which is not valid UTF-8 on its own.
    std::ofstream(path, std::ios::binary) << "%headerlength=3\n%model=VX\xe9\n%imagerev=A\n";
    const CliRun run = inspect({"--json", path.string()});
    EXPECT_EQ(run.status, 2);
    // The bad byte comes back as U+FFFD, EF BF BD in UTF-8, so the JSON stays valid even though
    // the file is refused with status 2.
    EXPECT_EQ(json::parse(run.out)["header"]["models"], json({"VX\xef\xbf\xbd"}));
}

}  // namespace

namespace {

// What only warns is printed and in --json, and never refuses the file: a tarvik imagesize
// other than the data byte count, text after the termination record, blanks at line ends.
TEST_F(InspectCommand, WarningsAreShownAndTheFileAccepted) {
    std::ifstream sample(kSamples + "/tarvik-instrument.xs", std::ios::binary);
    std::ostringstream text;
    text << sample.rdbuf();
    std::string trailing = text.str();
    // Finds the start of the last S3 line, then its line feed, and puts two spaces and a tab
    // before it, leaving blanks at a line end.
    trailing.insert(trailing.find('\n', trailing.rfind("\nS3")), "  \t");
    // Adds a text line and 16 NUL bytes after the termination record.
    trailing += "built 2026-12-13\n" + std::string(16, '\0');
    const std::string trailingPath = (dir_ / "trailing.xs").string();
    std::ofstream(trailingPath, std::ios::binary) << trailing;

    const std::string trailer =
        "line 272 and what follows it after the termination record are not S-records; they are "
        "sent with the image all the same";
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {kFixtures + "/tarvik-imagesize-mismatch.xs",
         {"the image holds 64 data bytes, imagesize says 80; imagesize is sent to the unit as "
          "it is written"}},
        {trailingPath, {trailer}},
    };
    for (const auto& [path, warnings] : cases) {
        SCOPED_TRACE(path);
        const CliRun run = inspect({"--json", path});
        EXPECT_EQ(run.status, 0) << run.err;
        // Parsing without exceptions turns malformed output into a discarded value, so the checks
        // below fail instead of the test throwing.
        const json report = json::parse(run.out, nullptr, false);
        EXPECT_EQ(report["accepted"], true);
        // The warnings list must match exactly, so neither case may add another warning.
        EXPECT_EQ(report["image"]["warnings"], json(warnings));
        const CliRun readable = inspect({path});
        EXPECT_EQ(readable.status, 0);
        // Only the first warning is looked for in the readable output.
        EXPECT_NE(readable.out.find(warnings[0]), std::string::npos) << readable.out;
        EXPECT_NE(readable.out.find("accepted\n"), std::string::npos);
    }
}

}  // namespace
