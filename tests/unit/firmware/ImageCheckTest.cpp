/*
 * Checks the firmware image check, which scans the S-record text after a header record by record.
 * Faults are reported with the line they stand on, and harmless oddities become warnings.
 * checkFile runs a fixture or sample through FirmwareImage: it reads the header, then calls
 * validateFirmwareImage, which shows refusals as message boxes. checkText feeds text straight into
 * ImageCheck in pieces of a chosen size, then calls finish with a header. The last test checks
 * AddressRanges, which keeps written addresses as a limited number of joined ranges and reports
 * bytes written twice.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "firmware/AddressRanges.h"
#include "firmware/FirmwareHeaderReader.h"
#include "firmware/ImageCheck.h"
#include "firmware/ImageFile.h"
#include "support/DamagedImages.h"
#include "support/ScriptedPlatform.h"

namespace kestrova {
namespace {

// Both folders come from macros defined outside this file, and the fixture and sample names are
// joined to them with a slash.
const std::string kFixtures = KESTROVA_FIRMWARE_FIXTURES;
const std::string kSamples = KESTROVA_SAMPLES;

// Reads the header of a file and checks its image through the message-box step, as the file
// page does.
struct Checked {
    bool passed = false;
    ImageReport report;
    std::vector<std::string> boxes;
};

// EXPECT is used for open and readHeader because ASSERT cannot stand in a function that returns a
// value. A failure there is recorded and the check still runs.
Checked checkFile(const std::string& path) {
    Checked checked;
    FirmwareImage file;
    EXPECT_TRUE(file.open(path)) << path;
    FirmwareHeader header;
    std::vector<std::string> models;
    // The scripted boxes record each request instead of showing it, so caption, icon and text can
    // be compared afterwards.
    testing::ScriptedMessageBoxes boxes;
    EXPECT_TRUE(file.readHeader(header, models, boxes)) << path;
    checked.passed = validateFirmwareImage(file, header, boxes);
    checked.report = file.report();
    for (const auto& shown : boxes.shown) {
        EXPECT_EQ(shown.request.caption, "Error");
        EXPECT_EQ(shown.request.icon, platform::Icon::Exclamation);
        checked.boxes.push_back(shown.request.text);
    }
    return checked;
}

// A small image checked from text: S0 "A.02.00", two S1 records of 4 bytes at 0x1000, S9.
const std::string kImage =
    "S00A0000412E30322E303096\n"
    "S107100001020304DE\n"
    "S107100405060708CA\n"
    "S9031000EC\n";

ImageReport checkText(const std::string& text, std::size_t piece, const FirmwareHeader& header) {
    ImageCheck check(5);
    // A piece larger than the text, such as 4096, feeds it in one call, while small pieces cut
    // lines and records at any point.
    for (std::size_t at = 0; at < text.size(); at += piece) {
        check.feed(std::string_view(text).substr(at, piece));
    }
    check.finish(header);
    return check.report();
}

FirmwareHeader durnelHeader() {
    FirmwareHeader header;
    header.updatemethod = "durnel";
    header.imagerev = "A.02.00";
    return header;
}

TEST(ImageCheck, DamagedFilesAreRefusedNamingTheLineAndTheFault) {
    struct Case {
        const char* file;
        std::int64_t line;
        const char* fault;
    };
    std::vector<Case> cases = {
        {"image-overlapping-record.xs", 12,
         "address 00100018 is written a second time (a duplicated or overlapping record)"},
    };
    for (const auto& damaged : testing::kDamagedImages) {
        cases.push_back({damaged.file, damaged.line, damaged.fault});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = kFixtures + "/" + c.file;
        const Checked checked = checkFile(path);
        EXPECT_FALSE(checked.passed);
        ASSERT_TRUE(checked.report.fault);
        EXPECT_EQ(checked.report.fault->line, c.line);
        EXPECT_EQ(checked.report.fault->text, c.fault);
        const std::string where = c.line ? "is damaged at line " + std::to_string(c.line)
                                         : std::string("does not match its header");
        EXPECT_EQ(checked.boxes, std::vector<std::string>{"The firmware image in the file, \"" +
                                                          path + "\", " + where + ": " + c.fault +
                                                          ".  Please select another file."});
    }
}

TEST(ImageCheck, SamplesPassWithTheirRecordsBytesAndRange) {
    for (const char* name : {"durnel-instrument.xs", "durnel-update.xs", "durnel-rambased.xs",
                             "tarvik-instrument.xs", "tarvik-update.xs", "pelvorandrim.xs"}) {
        SCOPED_TRACE(name);
        const Checked checked = checkFile(kSamples + "/" + name);
        EXPECT_TRUE(checked.passed);
        EXPECT_TRUE(checked.boxes.empty());
        const ImageReport& r = checked.report;
        EXPECT_TRUE(r.warnings.empty());
        // records is indexed by the digit after S: one S0, 256 S3 and one S7. Their 8192 data
        // bytes, 0x2000, fill the single range 0x00100000 to 0x00102000 with no gap.
        EXPECT_EQ(r.records[0], 1u);
        EXPECT_EQ(r.records[3], 256u);
        EXPECT_EQ(r.records[7], 1u);
        EXPECT_EQ(r.dataBytes, 8192u);
        ASSERT_EQ(r.ranges.size(), 1u);
        EXPECT_EQ(r.ranges[0].first, 0x00100000u);
        EXPECT_EQ(r.ranges[0].end, 0x00102000u);
        EXPECT_EQ(r.s0Text, "A.02.00");
    }
}

TEST(ImageCheck, TheImageStartsAfterTheHeaderPiecesTheReaderCounted) {
    // A comment line of 150 characters is two header pieces but one line of the file.
    const Checked checked = checkFile(kFixtures + "/image-after-long-header-line.xs");
    EXPECT_TRUE(checked.passed) << (checked.report.fault ? checked.report.fault->text : "");
    // firstLine counts lines of the file, so the long comment line adds one to it, not two.
    EXPECT_EQ(checked.report.firstLine, 13);
    EXPECT_EQ(checked.report.records[5], 1u);  // its count record matches
}

TEST(ImageCheck, AnS0TextOtherThanImagerevIsAWarningOnly) {
    const Checked checked = checkFile(kFixtures + "/image-s0-differs.xs");
    EXPECT_TRUE(checked.passed);
    EXPECT_EQ(
        checked.report.warnings,
        std::vector<std::string>{"the S0 record says \"A.01.00\", imagerev says \"A.02.00\""});
}

TEST(ImageCheck, LinesSplitAnywhereGiveTheSameReport) {
    const ImageReport whole = checkText(kImage, kImage.size(), durnelHeader());
    ASSERT_TRUE(whole.passed());
    EXPECT_EQ(whole.dataBytes, 8u);
    EXPECT_EQ(whole.records[1], 2u);
    EXPECT_EQ(whole.records[9], 1u);
    // Pieces of 1, 2 and 7 put the boundaries at different points inside each record and beside
    // the line feeds, and the counts must not change.
    for (std::size_t piece : {1u, 2u, 7u}) {
        const ImageReport split = checkText(kImage, piece, durnelHeader());
        EXPECT_TRUE(split.passed());
        EXPECT_EQ(split.records, whole.records);
        EXPECT_EQ(split.dataBytes, whole.dataBytes);
    }
    std::string broken = kImage;
    // "S107100405" is 10 characters, so this index is the first digit of data byte 05. Making it 6
    // keeps the line well formed but breaks its checksum. It is kImage's third line, reported as
    // 7.
    broken[broken.find("S107100405") + 10] = '6';  // a data digit of line 7
    // A piece of 1 splits every digit, a piece of 3 cuts across fields, and the whole size feeds
    // the text at once. The fault line must be the same each time.
    for (std::size_t piece : {std::size_t{1}, std::size_t{3}, broken.size()}) {
        const ImageReport split = checkText(broken, piece, durnelHeader());
        ASSERT_TRUE(split.fault);
        EXPECT_EQ(split.fault->line, 7);
        EXPECT_EQ(split.fault->text, "record checksum is wrong");
    }
}

TEST(ImageCheck, RulesOfTheImageText) {
    struct Case {
        const char* name;
        std::string text;
        std::int64_t line;  // -1: passes
        const char* fault;
    };
    const std::string body = kImage.substr(0, kImage.rfind("S9"));
    const Case cases[] = {
        {"blank lines anywhere, also after the end", "\n" + body + "\nS9031000EC\n\n\n", -1, ""},
        {"a last line without LF", kImage.substr(0, kImage.size() - 1), -1, ""},
        {"a CR before the LF", body + "S9031000EC\r\n", -1, ""},
        {"empty image", "", 5, "the image has no termination record (S7, S8 or S9)"},
        {"two termination records", kImage + "S9031000EC\n", 9,
         "record after the termination record"},
        {"S4", "S4030000FC\n", 5, "unknown record type S4"},
        {"odd digits", "S107100001020304E\n", 5, "odd number of hex digits"},
        {"blank inside a line", body + " S9031000EC\n", 8, "not an S-record"},
        {"text", "hello\n", 5, "not an S-record"},
        {"line too long", "S1" + std::string(600, '0') + "\n" + kImage, 5,
         "line longer than 514 characters"},
        {"a count record that matches", body + "S5030002FA\nS9031000EC\n", -1, ""},
        {"an S6 count record that does not", body + "S604000003F8\nS9031000EC\n", 8,
         "the count record says 3 data records, but 2 come before it"},
        {"an empty data record writes nothing", body + "S1031008E4\nS9031000EC\n", -1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ImageReport report = checkText(c.text, 4096, durnelHeader());
        if (c.line < 0) {
            EXPECT_TRUE(report.passed()) << describeImageFault(*report.fault);
        } else {
            ASSERT_TRUE(report.fault);
            EXPECT_EQ(report.fault->line, c.line);
            EXPECT_EQ(report.fault->text, c.fault);
        }
    }
}

TEST(ImageCheck, TarvikImagesizeThatIsNotANumberIsAWarning) {
    // updatemethod is matched without regard to case: "Tarvik" here and "TARVIK" below both get
    // the imagesize comparison.
    FirmwareHeader header = durnelHeader();
    header.updatemethod = "Tarvik";
    header.imagesize = "8";
    EXPECT_TRUE(checkText(kImage, 4096, header).passed());
    EXPECT_TRUE(checkText(kImage, 4096, header).warnings.empty());
    header.imagesize = "8k";
    const ImageReport report = checkText(kImage, 4096, header);
    EXPECT_TRUE(report.passed());
    EXPECT_EQ(report.warnings,
              std::vector<std::string>{"imagesize \"8k\" is not a decimal number; the data bytes "
                                       "were not compared with it"});
}

// What a file may hold that no unit needs but that does not damage the image: accepted, and
// said as a warning where the file's author may want to know.
TEST(ImageCheck, UsableOddities) {
    struct Case {
        const char* name;
        std::string text;
        const char* method;
        std::string imagesize;
        std::vector<std::string> warnings;
    };
    const std::string body = kImage.substr(0, kImage.rfind("S9"));
    const std::string trailer =
        "line 9 and what follows it after the termination record are not S-records; they are "
        "sent with the image all the same";
    // Blanks, tabs or a CR after a record, and blank lines after the end, pass silently. Text or
    // NUL bytes after the end pass with the trailer warning. A tarvik imagesize above or below the
    // 8 data bytes only warns, and a durnel one is not compared.
    const Case cases[] = {
        {"a blank after each record",
         "S00A0000412E30322E303096 \nS107100001020304DE \nS107100405060708CA\t\nS9031000EC \t \n",
         "durnel",
         "",
         {}},
        {"blanks and a CR after the termination record",
         body + "S9031000EC  \r\n",
         "durnel",
         "",
         {}},
        {"blank lines after the termination record", kImage + "  \n\t\n", "durnel", "", {}},
        {"text after the termination record",
         kImage + "built by xyz 1.2\nmore\n",
         "durnel",
         "",
         {trailer}},
        {"NUL padding after the termination record",
         kImage + std::string(64, '\0'),
         "durnel",
         "",
         {trailer}},
        {"NUL padding in lines",
         kImage + std::string(3, '\0') + "\n" + std::string(5, '\0') + "\n",
         "durnel",
         "",
         {trailer}},
        {"tarvik imagesize over the data bytes",
         kImage,
         "tarvik",
         "9",
         {"the image holds 8 data bytes, imagesize says 9; imagesize is sent to the unit as it "
          "is written"}},
        {"tarvik imagesize under the data bytes",
         kImage,
         "TARVIK",
         "4",
         {"the image holds 8 data bytes, imagesize says 4; imagesize is sent to the unit as it "
          "is written"}},
        {"durnel imagesize is not compared", kImage, "durnel", "9", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareHeader header = durnelHeader();
        header.updatemethod = c.method;
        header.imagesize = c.imagesize;
        // Three piece sizes make sure a record or NUL run cut across pieces yields the same
        // warnings.
        for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{4096}}) {
            const ImageReport report = checkText(c.text, piece, header);
            EXPECT_TRUE(report.passed()) << describeImageFault(*report.fault);
            EXPECT_EQ(report.warnings, c.warnings) << "pieces of " << piece;
        }
    }
}

// The damage the check refuses stays refused after the text that only warns: a record after
// the termination record is still one, also after trailing text.
TEST(ImageCheck, ARecordAfterTheTerminationIsRefusedEvenAfterText) {
    const std::string text = kImage + "trailer\n" + "S107100805060708C6\n";
    const ImageReport report = checkText(text, 4096, durnelHeader());
    ASSERT_TRUE(report.fault);
    EXPECT_EQ(report.fault->line, 10);
    EXPECT_EQ(report.fault->text, "record after the termination record");
}

// A tarvik file whose imagesize is not its data byte count: accepted with a warning.
TEST(ImageCheck, TarvikImagesizeMismatchFileIsAcceptedWithAWarning) {
    const Checked checked = checkFile(kFixtures + "/tarvik-imagesize-mismatch.xs");
    EXPECT_TRUE(checked.passed);
    EXPECT_TRUE(checked.boxes.empty());
    EXPECT_EQ(checked.report.warnings,
              std::vector<std::string>{"the image holds 64 data bytes, imagesize says 80; "
                                       "imagesize is sent to the unit as it is written"});
}

TEST(ImageCheck, AByteFFEndsTheImageAsItEndsTheTransfer) {
    const std::string file = "%headerlength=1\n" + kImage + "\xff" + "garbage\n";
    TextReader reader;
    ASSERT_TRUE(reader.openMemory(file.data(), file.size()));
    FirmwareHeader header = durnelHeader();
    header.headerlength = 1;
    ImageReport report;
    checkFirmwareImage(reader, header, report);
    EXPECT_TRUE(report.passed());
    EXPECT_EQ(report.firstLine, 2);
    EXPECT_EQ(
        report.warnings,
        std::vector<std::string>{"a byte 0xFF on line 6 ends the image: nothing after it is sent"});
}

TEST(AddressRanges, JoinsTouchingRangesAndRefusesOverlaps) {
    AddressRanges ranges(4);
    std::uint64_t twice = 0;
    // A long ascending image stays one range.
    for (std::uint64_t a = 0; a < 100000; a += 32) {
        ASSERT_EQ(ranges.add(0x100000 + a, 32, twice), AddressRanges::Outcome::added);
    }
    EXPECT_EQ(ranges.size(), 1u);
    // Records out of order join once the gap between them is filled.
    EXPECT_EQ(ranges.add(0x300, 16, twice), AddressRanges::Outcome::added);
    EXPECT_EQ(ranges.add(0x100, 16, twice), AddressRanges::Outcome::added);
    EXPECT_EQ(ranges.size(), 3u);
    // [0x110, 0x300) exactly fills the gap between [0x100, 0x110) and [0x300, 0x310), so three
    // ranges become two.
    EXPECT_EQ(ranges.add(0x110, 0x1F0, twice), AddressRanges::Outcome::added);
    EXPECT_EQ(ranges.size(), 2u);
    // Overlaps at the start, at the end, inside and around a range.
    EXPECT_EQ(ranges.add(0x300, 1, twice), AddressRanges::Outcome::overlaps);
    EXPECT_EQ(twice, 0x300u);
    EXPECT_EQ(ranges.add(0xF0, 0x11, twice), AddressRanges::Outcome::overlaps);
    EXPECT_EQ(twice, 0x100u);
    EXPECT_EQ(ranges.add(0x30F, 4, twice), AddressRanges::Outcome::overlaps);
    EXPECT_EQ(twice, 0x30Fu);
    EXPECT_EQ(ranges.add(0x0, 0x1000, twice), AddressRanges::Outcome::overlaps);
    EXPECT_EQ(ranges.size(), 2u);
    // The limit counts separate ranges; joining needs no new one.
    EXPECT_EQ(ranges.add(0x2000, 1, twice), AddressRanges::Outcome::added);
    EXPECT_EQ(ranges.add(0x4000, 1, twice), AddressRanges::Outcome::added);
    EXPECT_EQ(ranges.add(0x6000, 1, twice), AddressRanges::Outcome::tooManyRanges);
    EXPECT_EQ(ranges.add(0x4001, 1, twice), AddressRanges::Outcome::added);
    // In address order the ranges are [0x100, 0x310), [0x2000, 0x2001), [0x4000, 0x4002) and the
    // long one, which the checks of entries 0 and 2 match.
    const auto list = ranges.list();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0].first, 0x100u);
    EXPECT_EQ(list[0].end, 0x310u);
    EXPECT_EQ(list[2].end, 0x4002u);
}

}  // namespace
}  // namespace kestrova
