/*
 * Tests the S-record line writer, the seeded image bytes and the .xs file writer. Generated files
 * are read back two ways: here by decoding each record and reassembling the image bytes, and
 * through the firmware header reader and image check. Every method and option mix must pass those
 * without any message shown. Field editing is checked for case-insensitive names.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "SRecord.h"
#include "XsFile.h"
#include "firmware/FirmwareHeaderReader.h"
#include "firmware/FirmwareValidation.h"
#include "firmware/ImageFile.h"
#include "support/ScriptedPlatform.h"

namespace kestrova::xsgen {
namespace {

// getline splits on LF only, so with CR LF files each line keeps its trailing CR. A final LF adds
// no empty line.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// An S-record checked on its own terms: hexadecimal, count matches, checksum matches.
struct Record {
    // Stays -1 until decode reads the digit after 'S'.
    int type = -1;
    // Built big-endian from as many bytes as addressBytes gives for the type.
    std::uint32_t address = 0;
    // Every byte between the address and the checksum.
    std::vector<std::uint8_t> data;
};

::testing::AssertionResult decode(const std::string& line, Record& record) {
    // After "S" and the type digit, the rest must be whole pairs of hex digits, so an odd length
    // is refused.
    if (line.size() < 4 || line[0] != 'S' || line.size() % 2 != 0) {
        return ::testing::AssertionFailure() << "not a record: " << line;
    }
    record.type = line[1] - '0';
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 2; i < line.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(line.substr(i, 2), nullptr, 16)));
    }
    // The count byte counts every byte after itself (address, data and checksum). In "S5030003F9"
    // the bytes 03 00 03 F9 give 3 + 1 = 4.
    if (bytes[0] + 1u != bytes.size()) return ::testing::AssertionFailure() << "count: " << line;
    unsigned sum = 0;
    // The checksum is the one's complement of the low byte of the sum of count, address and data.
    // For S5030003F9, 03 + 00 + 03 = 06 and ~06 = F9.
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) sum += bytes[i];
    if (static_cast<std::uint8_t>(~sum) != bytes.back()) {
        return ::testing::AssertionFailure() << "checksum: " << line;
    }
    const int width = addressBytes(record.type);
    record.address = 0;
    for (int i = 0; i < width; ++i) record.address = record.address << 8 | bytes[1 + i];
    // Data excludes the leading count and address and the trailing checksum.
    record.data.assign(bytes.begin() + 1 + width, bytes.end() - 1);
    return ::testing::AssertionSuccess();
}

// The S7 case traces as 05 + 00 + 10 + 00 + 00 = 0x15, whose complement is EA. The S0 header holds
// the ten padded text bytes plus two zero bytes.
TEST(SRecord, MatchesPublishedExamples) {
    const std::vector<std::uint8_t> data = {0x0A, 0x0A, 0x0D, 0, 0, 0, 0, 0,
                                            0,    0,    0,    0, 0, 0, 0, 0};
    EXPECT_EQ(makeSRecord(1, 0x7AF0, data.data(), data.size()),
              "S1137AF00A0A0D0000000000000000000000000061");
    const std::string hello = "hello     ";
    std::vector<std::uint8_t> header(hello.begin(), hello.end());
    header.push_back(0);
    header.push_back(0);
    EXPECT_EQ(makeSRecord(0, 0, header.data(), header.size()),
              "S00F000068656C6C6F202020202000003C");
    EXPECT_EQ(makeSRecord(5, 3, nullptr, 0), "S5030003F9");
    EXPECT_EQ(makeSRecord(9, 0, nullptr, 0), "S9030000FC");
    EXPECT_EQ(makeSRecord(7, 0x00100000, nullptr, 0), "S70500100000EA");
}

TEST(ImageData, IsFixedBySeedOnEveryPlatform) {
    // std::mt19937 seeded with 1 first yields 1791095845 (0x6AC1F425), taken low byte first.
    const auto first = imageData(4, 1);
    EXPECT_EQ(first, (std::vector<std::uint8_t>{0x25, 0xF4, 0xC1, 0x6A}));
    // The same size and seed always give the same bytes, and a different seed gives different
    // ones.
    EXPECT_EQ(imageData(1000, 7), imageData(1000, 7));
    EXPECT_NE(imageData(1000, 7), imageData(1000, 8));
}

// Image size in bytes and the most data bytes one S3 record may hold.
struct ImageCase {
    std::size_t bytes;
    std::size_t recordBytes;
};

class Image : public ::testing::TestWithParam<ImageCase> {};

// Expects S0 with the revision first, then S3 records, then S7 naming the image address.
// Concatenating the S3 data must give back imageData for the layout's size and seed.
TEST_P(Image, HoldsEveryByteInCheckedRecords) {
    XsFileLayout layout = defaultLayout("tarvik", "instrumentimage", GetParam().bytes);
    layout.recordBytes = GetParam().recordBytes;
    layout.seed = 42;
    const auto lines = splitLines(makeImage(layout));
    // Even an empty image has its S0 and S7 lines.
    ASSERT_GE(lines.size(), 2u);

    Record record;
    ASSERT_TRUE(decode(lines.front(), record));
    EXPECT_EQ(record.type, 0);
    EXPECT_EQ(std::string(record.data.begin(), record.data.end()), "A.02.00");

    std::vector<std::uint8_t> image;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        ASSERT_TRUE(decode(lines[i], record));
        EXPECT_EQ(record.type, 3);
        // Each record starts where the previous one ended, so the addresses run contiguously from
        // imageAddress.
        EXPECT_EQ(record.address, layout.imageAddress + image.size());
        EXPECT_LE(record.data.size(), layout.recordBytes);
        image.insert(image.end(), record.data.begin(), record.data.end());
    }
    EXPECT_EQ(image, imageData(layout.imageBytes, layout.seed));

    ASSERT_TRUE(decode(lines.back(), record));
    EXPECT_EQ(record.type, 7);
    EXPECT_EQ(record.address, layout.imageAddress);
}

// 0 bytes gives no S3 records, 33 in records of 32 gives a 32-byte and a 1-byte record, and 7 in
// records of 1 gives seven.
INSTANTIATE_TEST_SUITE_P(Sizes, Image,
                         ::testing::Values(ImageCase{0, 32}, ImageCase{1, 32}, ImageCase{33, 32},
                                           ImageCase{8192, 32}, ImageCase{1000, 250},
                                           ImageCase{7, 1}));

class GeneratedFile : public ::testing::TestWithParam<const char*> {};

TEST_P(GeneratedFile, IsAcceptedWithItsHeaderAndImageInPlace) {
    // Each method is written with LF and with CR LF line ends.
    for (bool crlf : {false, true}) {
        XsFileLayout layout = defaultLayout(GetParam(), "updateimage", 300);
        layout.comments = {"; a comment line", ""};
        layout.crlf = crlf;
        const std::string text = makeXsFile(layout);
        // Writing the same layout twice must give identical text.
        EXPECT_EQ(text, makeXsFile(layout)) << "deterministic";

        TextReader file;
        ASSERT_TRUE(file.openMemory(text.data(), text.size()));
        FirmwareHeader header;
        std::vector<std::string> models;
        testing::ScriptedMessageBoxes boxes;
        // ScriptedMessageBoxes records messages instead of showing them, so an empty shown list
        // means the header passed without complaint.
        ASSERT_TRUE(readFirmwareHeader(file, "generated.xs", header, models, boxes));
        EXPECT_TRUE(validateFirmwareHeader(header, models.size(), boxes));
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(header.models, (std::vector<std::string>{"VX2040", "VX2060"}));
        EXPECT_EQ(header.updatemethod, GetParam());

        // Line N + 1 is the first record; every header line fits one reader piece.
        const auto lines = splitLines(text);
        // headerlength N counts header lines, so the zero-based lines[N] is the first record.
        ASSERT_GT(lines.size(), static_cast<std::size_t>(header.headerlength));
        EXPECT_EQ(lines[header.headerlength].substr(0, 2), "S0");
        // The limit of 98 includes the CR that splitLines leaves on CR LF lines.
        for (int i = 0; i < header.headerlength; ++i) EXPECT_LT(lines[i].size(), 98u);
        // Only the tarvik header is checked for an imagesize, and it must equal the 300 image
        // bytes.
        if (header.updatemethod == "tarvik") {
            EXPECT_EQ(header.imagesize, "300");
        }
    }
}

// Every file the writer makes passes the image check, whatever the options that keep its
// header true to its image.
TEST_P(GeneratedFile, PassesTheImageCheckWithEveryOption) {
    struct Variant {
        std::size_t bytes;
        std::size_t recordBytes;
        std::uint32_t address;
        bool crlf;
        std::string revision;
    };
    // The variants cover an empty image, one-byte records, an address high in the 32-bit range, a
    // larger image with CR LF, and an empty revision.
    const Variant variants[] = {
        {0, 32, 0x00100000, false, "A.02.00"},   {1, 1, 0, true, "A.02.00"},
        {8192, 32, 0x00100000, true, "B.00.01"}, {1000, 250, 0xFFFFFF00, false, "A.02.00"},
        {333, 7, 0x0000A000, false, ""},
    };
    for (const Variant& v : variants) {
        XsFileLayout layout = defaultLayout(GetParam(), "instrumentimage", v.bytes);
        layout.recordBytes = v.recordBytes;
        layout.imageAddress = v.address;
        layout.crlf = v.crlf;
        layout.imageRevision = v.revision;
        // The header's imagerev follows a nonempty revision, so the header and the S0 record
        // agree.
        if (!v.revision.empty()) setField(layout, "imagerev", v.revision);
        // A 92-character comment line stays under the 98 the reader allows.
        layout.comments = {"; " + std::string(90, 'c')};
        const std::string text = makeXsFile(layout);
        TextReader file;
        ASSERT_TRUE(file.openMemory(text.data(), text.size()));
        FirmwareHeader header;
        std::vector<std::string> models;
        testing::ScriptedMessageBoxes boxes;
        ASSERT_TRUE(readFirmwareHeader(file, "generated.xs", header, models, boxes));
        // The file is opened again so the image check reads from the start after the header reader
        // has consumed it.
        ASSERT_TRUE(file.openMemory(text.data(), text.size()));
        ImageReport report;
        checkFirmwareImage(file, header, report);
        EXPECT_TRUE(report.passed()) << v.bytes << ": " << describeImageFault(*report.fault);
        EXPECT_TRUE(report.warnings.empty()) << v.bytes;
        EXPECT_EQ(report.dataBytes, v.bytes);
        // records[3] counts S3 records, a ceiling division. 333 bytes in records of 7 gives (333 +
        // 6) / 7 = 48, and 0 bytes gives 0.
        EXPECT_EQ(report.records[3], (v.bytes + v.recordBytes - 1) / v.recordBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, GeneratedFile,
                         ::testing::Values("durnel", "durnelRamBased", "tarvik", "pelvorandrim"));

// setField replaces an existing field whatever its case and adds an unknown one. removeField drops
// all matching lines, as no "%model=" remains of the default models. Names are written lowercase
// as "%name=value".
TEST(XsFileLayout, SetAndRemoveFieldsIgnoreCase) {
    XsFileLayout layout = defaultLayout("tarvik", "instrumentimage", 10);
    setField(layout, "MaxBlockSize", "512");
    removeField(layout, "MODEL");
    setField(layout, "colour", "red");
    const std::string text = makeXsFile(layout);
    EXPECT_NE(text.find("%maxblocksize=512\n"), std::string::npos);
    EXPECT_EQ(text.find("%model="), std::string::npos);
    EXPECT_NE(text.find("%colour=red\n"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::xsgen
