/*
 * Drives uploadFixedBlocks against the fake VISA session and checks three things: the block
 * commands it writes, the status and result text it returns, and the progress window events it
 * leaves. Each block goes out as ":diag:update:block? N, " with a definite-length count: "#" then
 * the number of digits then the byte count, so "#210" carries ten bytes and "#10" is an empty
 * block. The fixture connects the unit first. upload puts the image after kTestHeader in a
 * temporary file, so only the bytes after the header lines are carried.
 */
#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "families/tarvik/FixedBlockTransfer.h"

namespace kestrova::testing {
namespace {

using Response = FakeVisa::Response;

class FixedBlockTransferTest : public UpdateTest {
  protected:
    FixedBlockTransferTest() { connect(unit()); }
    io::TarvikInstrument& unit() { return job.tarvikUnit; }

    // Returns the transfer's status. result receives the unit's refusal or a failure text.
    std::int32_t upload(const std::string& image, const std::string& blockSize,
                        std::string& result) {
        TempFirmwareFile file(kTestHeader, image);
        return uploadFixedBlocks(unit(), file.path, blockSize, kTestHeaderLines, result,
                                 job.platform());
    }
};

TEST_F(FixedBlockTransferTest, ExactMultipleEndsWithAnEmptyBlock) {
    visa.reply(":diag:update:block? ", "+0,\"ok\"");
    const std::string image = imageLines(2, 10);
    // Seeding result with "stale" shows that a successful transfer leaves it empty, even though
    // the unit answers "+0,\"ok\"".
    std::string result = "stale";
    EXPECT_EQ(upload(image, "10", result), 0);
    EXPECT_EQ(result, "");
    EXPECT_EQ(unit().imageChars, 20);
    // 20 characters in blocks of 10 fill two blocks exactly, so a third, empty block "#10"
    // follows.
    EXPECT_EQ(blockCommands(),
              (std::vector<std::string>{":diag:update:block? 1, #210" + image.substr(0, 10),
                                        ":diag:update:block? 2, #210" + image.substr(10),
                                        ":diag:update:block? 3, #10"}));
    EXPECT_EQ(fakes.progressWindows.events.front(), "create");
    EXPECT_EQ(fakes.progressWindows.events.back(), "destroy");
}

TEST_F(FixedBlockTransferTest, BlocksIgnoreLineEnds) {
    visa.reply(":diag:update:block? ", "ok");
    const std::string image = imageLines(3, 10);
    std::string result;
    EXPECT_EQ(upload(image, "16", result), 0);
    // 30 characters in blocks of 16: the first block takes 16 wherever the 10-character lines end,
    // the second takes the other 14. No empty block follows because 30 is no multiple of 16.
    EXPECT_EQ(blockCommands(),
              (std::vector<std::string>{":diag:update:block? 1, #216" + image.substr(0, 16),
                                        ":diag:update:block? 2, #214" + image.substr(16)}));
}

TEST_F(FixedBlockTransferTest, HeaderLinesLongerThanTheBlockSizeAreNotSent) {
    // maxblocksize=64 and a description line of 83 characters.
    const FixtureFile fixture = readFixture("tarvik-block64-long-description.xs");
    ASSERT_EQ(fixture.header.maxblocksize, "64");
    visa.reply(":diag:update:block? ", "ok");
    std::string result;
    EXPECT_EQ(uploadFixedBlocks(unit(), fixture.path, fixture.header.maxblocksize,
                                fixture.header.headerlength, result, job.platform()),
              0);
    // The 83-character header line is skipped whole. The payloads rebuild exactly the image, and
    // the first block starts at the image's first character.
    EXPECT_EQ(unit().imageChars, static_cast<std::int32_t>(fixture.image.size()));
    std::string carried;
    for (const auto& command : blockCommands()) carried += blockPayload(command);
    EXPECT_EQ(carried, fixture.image);
    EXPECT_EQ(blockPayload(blockCommands().front()), fixture.image.substr(0, 64));
}

// One failure of the second block: the status and result expected, and how many block commands are
// written before the transfer stops.
struct FailureCase {
    const char* name;
    Response second;  // what the unit does with the second block
    std::int32_t status;
    std::string result;
    std::size_t blocksSent;
};

TEST_F(FixedBlockTransferTest, RefusalsAndFailures) {
    // A quoted refusal returns 0 with the quotes stripped. A failed write returns the VISA error
    // with a text. A silent unit returns the timeout code with no text. A second block written
    // short five times gives -1 after six commands in all.
    const FailureCase cases[] = {
        {"quoted refusal", Response::line("\"-222,Data out of range\""), 0,
         "-222,Data out of range", 2},
        {"write fails", Response::writeFails(io::kViErrorIo), io::kViErrorIo,
         "The utility was unable to write data to the instrument. ", 2},
        {"reply times out", Response::silent(), io::kViErrorTimeout, "", 2},
        {"short writes five times", Response::shortWrite(3, Response::line("ok")), -1, "", 6},
    };
    for (const FailureCase& c : cases) {
        // Rules, log and progress events are cleared each round so the counts refer to this case
        // alone. The 100-character image in blocks of 10 would need many more commands, so a stop
        // after two proves the transfer went no further.
        visa.clearRules();
        visa.clearLog();
        fakes.progressWindows.events.clear();
        visa.on(":diag:update:block? ", {Response::line("ok"), c.second});
        std::string result;
        EXPECT_EQ(upload(imageLines(10, 10), "10", result), c.status) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
        EXPECT_EQ(blockCommands().size(), c.blocksSent) << c.name;
        // The progress window is destroyed in each of these cases.
        EXPECT_EQ(fakes.progressWindows.events.back(), "destroy") << c.name;
    }
}

TEST_F(FixedBlockTransferTest, ShortWriteIsResentUntilWhole) {
    visa.on(":diag:update:block? ",
            {Response::shortWrite(3, Response::line("ok")), Response::line("ok")});
    std::string result;
    // Five characters fit in one block of 10. So the two commands are the short write and its
    // identical resend, and no empty block follows.
    EXPECT_EQ(upload(imageLines(1, 5), "10", result), 0);
    ASSERT_EQ(blockCommands().size(), 2u);
    EXPECT_EQ(blockCommands()[0], blockCommands()[1]);
}

TEST_F(FixedBlockTransferTest, BlockSizeWithoutRoomSendsNothing) {
    // Zero, negative and unparsable sizes return -1 before any command is written and before a
    // progress window exists.
    for (const char* size : {"0", "-5", "none"}) {
        std::string result;
        EXPECT_EQ(upload(imageLines(2, 10), size, result), -1) << size;
        EXPECT_TRUE(visa.commands().empty()) << size;
        EXPECT_TRUE(fakes.progressWindows.events.empty()) << size;
    }
}

TEST_F(FixedBlockTransferTest, MissingFileAndMissingWindow) {
    std::string result;
    // A file that cannot be opened gives -1, leaves result empty and shows exactly one message box
    // naming the path.
    EXPECT_EQ(uploadFixedBlocks(unit(), "/nonexistent/fw.xs", "10", 3, result, job.platform()), -1);
    EXPECT_EQ(result, "");
    ASSERT_EQ(fakes.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(fakes.messageBoxes.shown[0].request.text,
              "Cannot open the firmware file \"/nonexistent/fw.xs\".");

    // A progress window that cannot be created also ends with -1 before any block is written.
    fakes.progressWindows.failCreate = true;
    EXPECT_EQ(upload(imageLines(2, 10), "10", result), -1);
    EXPECT_TRUE(visa.commands().empty());
}

TEST_F(FixedBlockTransferTest, EmptyImageSendsOneEmptyBlockWithoutProgress) {
    visa.reply(":diag:update:block? ", "ok");
    std::string result;
    EXPECT_EQ(upload("", "10", result), 0);
    EXPECT_EQ(blockCommands(), std::vector<std::string>{":diag:update:block? 1, #10"});
    // An empty image still sends one empty block, and no recorded event starts with "position".
    for (const auto& event : fakes.progressWindows.events) {
        EXPECT_EQ(event.rfind("position", 0), std::string::npos) << event;
    }
}

TEST_F(FixedBlockTransferTest, NulPaddingIsSentAsTheBlockSays) {
    visa.reply(":diag:update:block? ", "ok");
    // Eleven characters, the last five NUL. Blocks of 8 give 8 and 3, so NUL bytes are counted and
    // sent as data rather than ending the image.
    const std::string image = "S1\nS9\n" + std::string(5, '\0');
    std::string result;
    EXPECT_EQ(upload(image, "8", result), 0);
    EXPECT_EQ(blockCommands(),
              (std::vector<std::string>{":diag:update:block? 1, #18" + image.substr(0, 8),
                                        ":diag:update:block? 2, #13" + image.substr(8)}));
}

TEST_F(FixedBlockTransferTest, BlocksAcrossReadBufferBoundariesCarryTheImageExactly) {
    visa.reply(":diag:update:block? ", "ok");
    const std::string image = imageLines(5000, 41);  // 205000 characters
    std::string result;
    EXPECT_EQ(upload(image, "4096", result), 0);
    std::string carried;
    for (const auto& command : blockCommands()) carried += blockPayload(command);
    // 205000 / 4096 gives 50 full blocks (204800) and a rest of 200, so no empty block follows.
    EXPECT_EQ(blockCommands().size(), 51u);  // 50 full blocks and the short rest
    EXPECT_EQ(carried, image);
    EXPECT_EQ(unit().imageChars, 205000);
}

}  // namespace
}  // namespace kestrova::testing
