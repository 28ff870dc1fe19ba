// Formatted and buffered I/O of libvantrelvisa against kestrova-sim, on every LAN transport.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "support/SimulatorProcess.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {
namespace {

using kestrova::testing::SimulatorProcess;

// Has no trailing line feed. Tests add "\n" wherever the whole reply is compared.
constexpr const char* kIdentity = "Vantrel Technologies,VX2040,SIM0001,A.01.00";

// name gives the test's suffix, listener is the simulator option given port 0, and part picks the
// resource string.
struct TransportCase {
    const char* name;
    const char* listener;
    const char* part;
};

class FormattedIo : public testing::TestWithParam<TransportCase> {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<SimulatorProcess>(
            KESTROVA_SIM_PATH,
            std::vector<std::string>{GetParam().listener, "0", "--block-size", "65536"}, 1);
        const std::string resource = sim_->resource(GetParam().part);
        ASSERT_FALSE(resource.empty()) << "simulator did not get ready";
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm, resource.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS) << resource;
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    }
    void TearDown() override {
        if (rm) viClose(rm);
    }
    // Names a file inside folder_, the fixture's TemporaryFolder.
    std::string path(const char* name) { return (folder_ / name).string(); }
    // Reads the whole file in binary mode, so line feeds come back unchanged.
    static std::string contents(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::unique_ptr<SimulatorProcess> sim_;
    kestrova::testing::TemporaryFolder folder_;
    ViSession rm = 0;
    ViSession vi = 0;
};

TEST_P(FormattedIo, ScanKeepsTheRestOfTheReplyForTheNextScan) {
    char maker[64] = {}, model[16] = {}, rest[64] = {};
    // The reply stays in the read buffer after the comma is matched. viScanf below goes on from
    // "VX2040".
    ASSERT_EQ(viQueryf(vi, "*IDN?\n", "%63[^,],", maker), VI_SUCCESS);
    EXPECT_STREQ(maker, "Vantrel Technologies");
    // %t takes everything up to the end of the message, including the closing line feed.
    ASSERT_EQ(viScanf(vi, "%15[^,],%t", model, rest), VI_SUCCESS);
    EXPECT_STREQ(model, "VX2040");
    EXPECT_STREQ(rest, "SIM0001,A.01.00\n");
    // A new command starts a new reply.
    int done = 0;
    ASSERT_EQ(viQueryf(vi, "%s\n", "%d", "*OPC?", &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);
}

// Words whose bytes include line feeds, more of them than one buffer holds, out as a block
// and back as a block and as numbers.
TEST_P(FormattedIo, BinaryBlocksGoOutAndComeBack) {
    std::vector<uint16_t> words(3000);
    // For example, words[0] is 0x0A00 and words[10] is 0x0A0A. Some low and high bytes equal a
    // line feed, and 3000 words make 6000 bytes.
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(0x0A00 + i);
    const int count = static_cast<int>(words.size());
    // %*hb takes the word count from count, then the array, and sends the words as a binary block.
    ASSERT_EQ(viPrintf(vi, "TRAC:DATA %*hb\n", count, words.data()), VI_SUCCESS);
    std::vector<uint16_t> back(words.size() + 10);
    // Goes in as the capacity of back and comes out as the number of words read. back has 10 spare
    // words, so a longer reply would show here.
    int got = static_cast<int>(back.size());
    ASSERT_EQ(viQueryf(vi, "TRAC:DATA?\n", "%#hb", &got, back.data()), VI_SUCCESS);
    ASSERT_EQ(got, count);
    back.resize(words.size());
    EXPECT_EQ(back, words);

    // !ol sends little-endian and 2 limits the block to the first two words. 0x0A00 and 0x0A01
    // become the bytes 00 0A 01 0A.
    ASSERT_EQ(viPrintf(vi, "TRAC:DATA %!ol2hb\n", words.data()), VI_SUCCESS);
    int bytes[4] = {};
    int numbers = 4;
    // %,#d reads a comma-separated list whose length comes and goes through numbers.
    ASSERT_EQ(viQueryf(vi, "TRAC:DATA:ASC?\n", "%,#d", &numbers, bytes), VI_SUCCESS);
    ASSERT_EQ(numbers, 4);
    EXPECT_EQ(bytes[0], 0x00);  // little-endian 0x0A00
    EXPECT_EQ(bytes[1], 0x0A);
    EXPECT_EQ(bytes[2], 0x01);
    EXPECT_EQ(bytes[3], 0x0A);

    char text[16] = {};
    // "+0,\"No error\"\n" is 14 characters, within the limit of 15.
    ASSERT_EQ(viQueryf(vi, "SYST:ERR?\n", "%15t", text), VI_SUCCESS);
    EXPECT_STREQ(text, "+0,\"No error\"\n");
}

TEST_P(FormattedIo, WriteBufferHoldsTextUntilALineFeedOrAFlush) {
    // The short timeout makes the expected timeout below arrive quickly.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    char reply[64] = {};
    // A line feed that comes from an argument ends no message (a raw socket needs it sent).
    ASSERT_EQ(viPrintf(vi, "%s", "*IDN?\n"), VI_SUCCESS);
    // The command is still in the write buffer, so no reply comes.
    EXPECT_EQ(viScanf(vi, "%t", reply), VI_ERROR_TMO);
    // Sends the buffered command.
    ASSERT_EQ(viFlush(vi, VI_WRITE_BUF), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    ASSERT_EQ(viScanf(vi, "%63t", reply), VI_SUCCESS);
    EXPECT_EQ(std::string(reply), std::string(kIdentity) + "\n");

    // Flushed at the end of every call.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_WR_BUF_OPER_MODE, VI_FLUSH_ON_ACCESS), VI_SUCCESS);
    int done = 0;
    // In VI_FLUSH_ON_ACCESS mode, viPrintf sends the buffer as it returns, with no viFlush call.
    ASSERT_EQ(viPrintf(vi, "%s", "*OPC?\n"), VI_SUCCESS);
    ASSERT_EQ(viScanf(vi, "%d", &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);
}

TEST_P(FormattedIo, BufferedReadsGiveTheReplyInPieces) {
    ViUInt32 count = 0;
    // Only fills the write buffer. The flush below sends it.
    ASSERT_EQ(viBufWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &count), VI_SUCCESS);
    EXPECT_EQ(count, 6u);
    ASSERT_EQ(viFlush(vi, VI_WRITE_BUF), VI_SUCCESS);
    char piece[8];
    // The 8 bytes are filled before the message ends, so the status is VI_SUCCESS_MAX_CNT.
    ASSERT_EQ(viBufRead(vi, reinterpret_cast<ViPBuf>(piece), sizeof piece, &count),
              VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(std::string(piece, count), "Vantrel ");
    char rest[128];
    ASSERT_EQ(viBufRead(vi, reinterpret_cast<ViPBuf>(rest), sizeof rest, &count), VI_SUCCESS);
    // kIdentity + 8 skips the 8 bytes "Vantrel " already read.
    EXPECT_EQ(std::string(rest, count), std::string(kIdentity + 8) + "\n");
}

TEST_P(FormattedIo, FlushingTheReadBufferReadsTheReplyToItsEnd) {
    // An 8-byte read buffer is shorter than the reply, so most of it has not been read when %c
    // returns.
    ASSERT_EQ(viSetBuf(vi, VI_READ_BUF, 8), VI_SUCCESS);
    ViUInt32 size = 0;
    ASSERT_EQ(viGetAttribute(vi, VI_ATTR_RD_BUF_SIZE, &size), VI_SUCCESS);
    EXPECT_EQ(size, 8u);
    char first = 0;
    ASSERT_EQ(viQueryf(vi, "*IDN?\n", "%c", &first), VI_SUCCESS);
    EXPECT_EQ(first, 'V');
    // Reads and drops the rest of the reply up to its end, not only what the buffer already held.
    ASSERT_EQ(viFlush(vi, VI_READ_BUF), VI_SUCCESS);
    // Nothing of that reply is left to read.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    char byte = 0;
    ViUInt32 count = 0;
    EXPECT_EQ(viBufRead(vi, reinterpret_cast<ViPBuf>(&byte), 1, &count), VI_ERROR_TMO);

    EXPECT_EQ(viFlush(vi, VI_READ_BUF | VI_READ_BUF_DISCARD), VI_ERROR_INV_MASK);
    EXPECT_EQ(viSetBuf(vi, VI_READ_BUF_DISCARD, 64), VI_ERROR_INV_MASK);
    // A size of 0 cannot be allocated.
    EXPECT_EQ(viSetBuf(vi, VI_WRITE_BUF, 0), VI_ERROR_ALLOC);
    // This session has no separate input buffer of that kind, so the call only warns.
    EXPECT_EQ(viSetBuf(vi, VI_IO_IN_BUF, 64), VI_WARN_NSUP_BUF);
}

TEST_P(FormattedIo, FilesCarryCommandsAndReplies) {
    const std::string command = path("command"), reply = path("reply");
    std::ofstream(command, std::ios::binary) << "*IDN?\n";
    const std::string expected = std::string(kIdentity) + "\n";
    ViUInt32 count = 0;
    ASSERT_EQ(viWriteFromFile(vi, command.c_str(), 1000, &count), VI_SUCCESS);
    // The file holds 6 bytes, fewer than the limit of 1000.
    EXPECT_EQ(count, 6u);
    ASSERT_EQ(viReadToFile(vi, reply.c_str(), 1000, &count), VI_SUCCESS);
    EXPECT_EQ(count, expected.size());
    EXPECT_EQ(contents(reply), expected);

    // Appended, and no more than the count.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_FILE_APPEND_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(viWriteFromFile(vi, command.c_str(), 1000, &count), VI_SUCCESS);
    // A limit of 7 cuts the reply short, giving VI_SUCCESS_MAX_CNT. The first 7 bytes, "Vantrel",
    // are added after the earlier contents.
    ASSERT_EQ(viReadToFile(vi, reply.c_str(), 7, &count), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(count, 7u);
    EXPECT_EQ(contents(reply), expected + expected.substr(0, 7));

    // The file would sit in a folder that does not exist.
    EXPECT_EQ(viReadToFile(vi, (path("missing") + "/no/such/folder").c_str(), 10, &count),
              VI_ERROR_FILE_ACCESS);
    EXPECT_EQ(viWriteFromFile(vi, path("missing").c_str(), 10, &count), VI_ERROR_FILE_ACCESS);
    std::remove(command.c_str());
    std::remove(reply.c_str());
}

TEST_P(FormattedIo, StringFormsUseTheSameConversions) {
    const short values[] = {1, -2, 300};
    char text[64] = {};
    // %,3hd prints three shorts separated by commas, then %s adds the word.
    ASSERT_EQ(viSPrintf(vi, reinterpret_cast<ViPBuf>(text), "%,3hd;%s\n", values, "end"),
              VI_SUCCESS);
    EXPECT_STREQ(text, "1,-2,300;end\n");
    short back[3] = {};
    int count = 3;
    char word[8] = {};
    // %,#hd reads as many shorts as count allows and sets count to the number read.
    ASSERT_EQ(viSScanf(vi, reinterpret_cast<ViConstBuf>(text), "%,#hd;%7s", &count, back, word),
              VI_SUCCESS);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(back[2], 300);
    EXPECT_STREQ(word, "end");
    // The resource manager is not an I/O session, so the string form refuses it too.
    EXPECT_EQ(viSPrintf(rm, reinterpret_cast<ViPBuf>(text), "x"), VI_ERROR_INV_OBJECT);
}

// All three transports, unlike the event tests, which leave out the raw socket.
INSTANTIATE_TEST_SUITE_P(Lan, FormattedIo,
                         testing::Values(TransportCase{"hislip", "--hislip", "hislip"},
                                         TransportCase{"vxi11", "--vxi11", "inst0"},
                                         TransportCase{"socket", "--socket", "SOCKET"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrelvisa
