// Runs kestrova-xsgen as a program and compares its output with the writer's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XsFile.h"
#include "platform/ChildProcess.h"

namespace kestrova::xsgen {
namespace {

// Only exit status 0 counts as success. Standard output is captured either way, and the 60s bound
// keeps a hung program from stalling the test.
bool runXsgen(const std::vector<std::string>& arguments, std::string& out) {
    const auto result = testing::runProgram(KESTROVA_XSGEN, arguments, std::chrono::seconds(60));
    out = result.out;
    return result.status == 0;
}

TEST(XsgenProgram, OptionsShapeTheFile) {
    std::string out;
    // imagesize is set to 99 though the image holds 40 bytes, because --set writes the field as
    // given.
    ASSERT_TRUE(runXsgen({"--method",       "tarvik",
                          "--imagetype",    "updateimage",
                          "--bytes",        "40",
                          "--seed",         "9",
                          "--record-bytes", "16",
                          "--model",        "VX1",
                          "--imagerev",     "B.00.01",
                          "--imageaddress", "0000A000",
                          "--set",          "imagesize=99",
                          "--add",          "model=VX2",
                          "--omit",         "updatedescription",
                          "--comment",      ";c",
                          "--crlf"},
                         out));

    XsFileLayout layout;
    layout.comments = {";c"};
    // The program's default fields in their order, with the options applied: VX1 replaces the
    // default models, --add appends VX2 after it, and updatedescription is absent.
    layout.fields = {{"imagerev", "B.00.01"},
                     {"utilityrev", "B.01.09"},
                     {"supportedio", "gpib,lan,usb"},
                     {"updatemethod", "tarvik"},
                     {"imagetype", "updateimage"},
                     {"maxblocksize", "4096"},
                     {"imageaddress", "0000A000"},
                     {"imagesize", "99"},
                     {"model", "VX1"},
                     {"model", "VX2"}};
    layout.imageBytes = 40;
    layout.seed = 9;
    layout.recordBytes = 16;
    // The --imageaddress text 0000A000 is read as hexadecimal, so 0xA000.
    layout.imageAddress = 0xA000;
    layout.imageRevision = "B.00.01";
    layout.crlf = true;
    EXPECT_EQ(out, makeXsFile(layout));
}

// The same options and seed must reproduce the output exactly, and changing only the seed must
// change it.
TEST(XsgenProgram, SameOptionsSameBytes) {
    std::string first;
    std::string second;
    ASSERT_TRUE(runXsgen({"--method", "durnel", "--bytes", "5000", "--seed", "3"}, first));
    ASSERT_TRUE(runXsgen({"--method", "durnel", "--bytes", "5000", "--seed", "3"}, second));
    EXPECT_EQ(first, second);
    ASSERT_TRUE(runXsgen({"--method", "durnel", "--bytes", "5000", "--seed", "4"}, second));
    EXPECT_NE(first, second);
}

// Standard output carries the file byte for byte (a text-mode stdout on Windows would turn
// each LF into CR LF).
TEST(XsgenProgram, StandardOutputHoldsTheSameBytesAsTheOutputFile) {
    // The same run written once to standard output and once through --output must match byte for
    // byte.
    testing::TemporaryFolder folder;
    const std::string file = (folder / "file.xs").string();
    std::string out;
    std::string ignored;
    ASSERT_TRUE(runXsgen({"--method", "durnel", "--seed", "4"}, out));
    ASSERT_TRUE(runXsgen({"--method", "durnel", "--seed", "4", "--output", file}, ignored));
    EXPECT_EQ(out, testing::fileText(file));
}

TEST(XsgenProgram, RefusesBadOptions) {
    std::string out;
    // Refused in turn: a non-hex digit in the address, a --set with no '=', and records of zero
    // bytes.
    EXPECT_FALSE(runXsgen({"--imageaddress", "12345678G"}, out));
    EXPECT_FALSE(runXsgen({"--set", "novalue"}, out));
    EXPECT_FALSE(runXsgen({"--record-bytes", "0"}, out));
}

TEST(XsgenProgram, RefusesHeaderLinesTheReaderWouldSplit) {
    // The reader counts a line of more than 98 characters as two header lines.
    std::string out;
    // 98 characters is the longest line accepted, and one more is refused.
    EXPECT_TRUE(runXsgen({"--comment", std::string(98, ';')}, out));
    EXPECT_FALSE(runXsgen({"--comment", std::string(99, ';')}, out));
    // "%updatedescription=" is 19 characters, so 81 more make a 100-character line.
    EXPECT_FALSE(runXsgen({"--set", "updatedescription=" + std::string(81, 'd')}, out));
    // A newline inside a value would start a second header line.
    EXPECT_FALSE(runXsgen({"--add", "model=A\nB"}, out));
}

}  // namespace
}  // namespace kestrova::xsgen
