// Runs kestrova-xsgen as a program and compares its output with the writer's own.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "XsFile.h"

namespace kestrova::xsgen {
namespace {

bool runXsgen(const std::string& arguments, std::string& out) {
    const std::string command = std::string("'") + KESTROVA_XSGEN + "' " + arguments;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return false;
    char buffer[4096];
    out.clear();
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(XsgenProgram, OptionsShapeTheFile) {
    std::string out;
    ASSERT_TRUE(
        runXsgen("--method tarvik --imagetype updateimage --bytes 40 --seed 9 "
                 "--record-bytes 16 --model VX1 --imagerev B.00.01 "
                 "--imageaddress 0000A000 --set imagesize=99 --add model=VX2 "
                 "--omit updatedescription --comment ';c' --crlf",
                 out));

    XsFileLayout layout;
    layout.comments = {";c"};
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
    layout.imageAddress = 0xA000;
    layout.imageRevision = "B.00.01";
    layout.crlf = true;
    EXPECT_EQ(out, makeXsFile(layout));
}

TEST(XsgenProgram, SameOptionsSameBytes) {
    std::string first;
    std::string second;
    ASSERT_TRUE(runXsgen("--method durnel --bytes 5000 --seed 3", first));
    ASSERT_TRUE(runXsgen("--method durnel --bytes 5000 --seed 3", second));
    EXPECT_EQ(first, second);
    ASSERT_TRUE(runXsgen("--method durnel --bytes 5000 --seed 4", second));
    EXPECT_NE(first, second);
}

TEST(XsgenProgram, RefusesBadOptions) {
    std::string out;
    EXPECT_FALSE(runXsgen("--imageaddress 12345678G 2>/dev/null", out));
    EXPECT_FALSE(runXsgen("--set novalue 2>/dev/null", out));
    EXPECT_FALSE(runXsgen("--record-bytes 0 2>/dev/null", out));
}

TEST(XsgenProgram, RefusesHeaderLinesTheReaderWouldSplit) {
    // The reader counts a line of more than 98 characters as two header lines.
    std::string out;
    EXPECT_TRUE(runXsgen("--comment '" + std::string(98, ';') + "'", out));
    EXPECT_FALSE(runXsgen("--comment '" + std::string(99, ';') + "' 2>/dev/null", out));
    EXPECT_FALSE(
        runXsgen("--set 'updatedescription=" + std::string(81, 'd') + "' 2>/dev/null", out));
    EXPECT_FALSE(runXsgen("--add \"$(printf 'model=A\\nB')\" 2>/dev/null", out));
}

}  // namespace
}  // namespace kestrova::xsgen
