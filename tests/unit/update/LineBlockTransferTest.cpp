/*
 * Drives uploadLineBlocks against the fake VISA. It checks the unit's computed fields, the exact
 * block commands, the progress window events and the message boxes. The fixture connects the
 * durnel unit once at construction. Then upload writes a temporary file of the three test header
 * lines plus the given image, scripts the block-size and block replies, and runs the transfer.
 * Each block command carries its index, a block total and a "#<digits><count>" head followed by
 * the image text. Table-driven tests clear boxes, rules and log between cases, so each case sees
 * only its own answers and commands.
 */
#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "families/durnel/LineBlockTransfer.h"

namespace kestrova::testing {
namespace {

using Response = FakeVisa::Response;

class LineBlockTransferTest : public UpdateTest {
  protected:
    // connect loads the back end, opens the session and then clears the log, so blockCommands sees
    // only what the transfer sends.
    LineBlockTransferTest() { connect(unit()); }
    io::DurnelInstrument& unit() { return job.durnelUnit; }

    // Returns the transfer's status, 0 when every block is accepted. The replies are scripted on
    // each call because the table tests clear the rules between cases. The temporary file is
    // deleted when upload returns.
    std::int32_t upload(const std::string& image, const std::string& blockSize) {
        TempFirmwareFile file(kTestHeader, image);
        visa.reply(":diag:upd:block:size?", blockSize);
        // The prefix ends in a space, so this one rule answers "0" to every block command whatever
        // its arguments.
        visa.reply(":diag:update:block? ", "0");
        return uploadLineBlocks(unit(), file.path, kTestHeaderLines, job.platform());
    }
};

// Three lines of ten characters make 30 image characters, far below 4096, so a single block "1, 1"
// carries the whole image with the head "#230": one digit count "2", then the count 30.
TEST_F(LineBlockTransferTest, ImageOfOneBlockGoesWholeWithItsWindowSequence) {
    const std::string image = imageLines(3, 10);
    EXPECT_EQ(upload(image, "4096"), 0);
    EXPECT_EQ(unit().blockSize, 4096);
    EXPECT_EQ(unit().imageChars, 30);
    EXPECT_EQ(unit().blockCount, 1);
    EXPECT_EQ(unit().fillCount, 4096);
    EXPECT_EQ(blockCommands(), std::vector<std::string>{":diag:update:block? 1, 1, #230" + image});
    const std::vector<std::string> events = {
        "create", "title Uploading Data to the Unit", "hide 1020", "show 1021", "hide 1004", "show",
        "show 1039", "hide 1021", "show 1020",
        // (30 header + 30 image characters) of 30 image characters: 200 percent.
        "position 200", "destroy"};
    EXPECT_EQ(fakes.progressWindows.events, events);
    EXPECT_EQ(fakes.clock.slept, 300u);  // the 0.2 s wait before showing
    EXPECT_GE(fakes.pump.pumps, 2);
}

// Worked: the first block takes the 20 fill characters plus one more line, 30 characters ("#230").
// The remaining 20 go in block 2 ("#220").
TEST_F(LineBlockTransferTest, FillEndingOnALineEndStillTakesTheNextLine) {
    // Block size 40, lines of 10: fill 40 - 2 * 10 = 20, i.e. exactly two lines, then one
    // more line; the last block runs to the end of the image.
    const std::string image = imageLines(5, 10);
    EXPECT_EQ(upload(image, "40"), 0);
    EXPECT_EQ(unit().fillCount, 20);
    EXPECT_EQ(unit().blockCount, 2);
    EXPECT_EQ(blockCommands(),
              (std::vector<std::string>{":diag:update:block? 1, 2, #230" + image.substr(0, 30),
                                        ":diag:update:block? 2, 2, #220" + image.substr(30)}));
}

// With a fill of 0 each block holds exactly one line, so three commands go out. Every command
// still names 2 as the total, and each carries the head "#215" for 15 characters.
TEST_F(LineBlockTransferTest, NegativeFillGivesOneLinePerBlockAndCountsPastBlockCount) {
    // Block size 25 with 15-character lines: 25 - 30 is negative, taken as 0.
    const std::string image = imageLines(3, 15);
    EXPECT_EQ(upload(image, "25"), 0);
    EXPECT_EQ(unit().fillCount, 0);
    EXPECT_EQ(unit().blockCount, 2);
    EXPECT_EQ(blockCommands(),
              (std::vector<std::string>{":diag:update:block? 1, 2, #215" + image.substr(0, 15),
                                        ":diag:update:block? 2, 2, #215" + image.substr(15, 15),
                                        ":diag:update:block? 3, 2, #215" + image.substr(30)}));
}

// Each case checks whether the longest line fits the block size. A failing case returns -1, sends
// no block and shows one exclamation box.
TEST_F(LineBlockTransferTest, LongestLineAgainstBlockSize) {
    struct Case {
        const char* name;
        std::string image;
        const char* blockSize;
        bool passes;
    };
    // Lines of 20 characters, LF included; a last line without LF is measured without one.
    const std::string lines = imageLines(2, 20);
    const Case cases[] = {
        {"longest line equals the block size", lines, "20", true},
        {"longest line one above the block size", lines, "19", false},
        {"block size without digits", lines, "no digits", false},
        {"last line without LF fits", lines + std::string(20, 'S'), "20", true},
        {"last line without LF one above", lines + std::string(21, 'S'), "20", false},
        {"last line without LF far above", lines + std::string(10000, 'S'), "4096", false},
    };
    // Boxes, rules and log are reset per case, and upload re-scripts the replies.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fakes.messageBoxes.shown.clear();
        visa.clearRules();
        visa.clearLog();
        // The six cases cover an exact fit (20 against "20"), one over (20 against "19"), a size
        // without digits, and a last line without LF that fits, is one over or is far over.
        EXPECT_EQ(upload(c.image, c.blockSize), c.passes ? 0 : -1);
        // The scan counts the image, and only the image, before it judges the longest line.
        EXPECT_EQ(unit().imageChars, static_cast<std::int32_t>(c.image.size()));
        // Passing cases end here; only the failing ones must leave no block command behind.
        if (c.passes) continue;
        EXPECT_TRUE(blockCommands().empty());
        ASSERT_EQ(fakes.messageBoxes.shown.size(), 1u);
        const auto& box = fakes.messageBoxes.shown[0].request;
        EXPECT_EQ(box.text, "The Instrument buffer size is to small for the longest record.");
        EXPECT_EQ(box.caption, "kestrova");
        EXPECT_EQ(box.icon, platform::Icon::Exclamation);
    }
}

// Fixture files as the file page reads them, against a unit with a small block size.
struct FixtureCase {
    const char* file;
    const char* blockSize;
    bool passes;
};

// Real fixture files take the header line count from the parsed header's headerlength, not from
// kTestHeaderLines.
TEST_F(LineBlockTransferTest, FixtureFilesSendTheirImageExactlyOrNothing) {
    const FixtureCase cases[] = {
        // Header lines longer than the block size: the skip must not split them.
        {"durnel-block64-long-header-line.xs", "64", true},
        // The last record is 514 characters without a LF.
        {"durnel-last-line-without-lf.xs", "256", false},
    };
    for (const FixtureCase& c : cases) {
        SCOPED_TRACE(c.file);
        fakes.messageBoxes.shown.clear();
        visa.clearRules();
        visa.clearLog();
        const FixtureFile fixture = readFixture(c.file);
        visa.reply(":diag:upd:block:size?", c.blockSize);
        visa.reply(":diag:update:block? ", "0");
        EXPECT_EQ(
            uploadLineBlocks(unit(), fixture.path, fixture.header.headerlength, job.platform()),
            c.passes ? 0 : -1);
        // Joining every payload rebuilds what was carried. It must equal the fixture's image
        // exactly on success, or be empty when the transfer refuses.
        std::string carried;
        for (const auto& command : blockCommands()) carried += blockPayload(command);
        EXPECT_EQ(carried, c.passes ? fixture.image : "");
        EXPECT_EQ(fakes.messageBoxes.shown.size(), c.passes ? 0u : 1u);
    }
}

// In the first half, two short writes are followed by a full one. That makes three identical
// commands, so a block is resent unchanged. In the second half every write is short: five commands
// are sent, the status is -1, and the progress window is still destroyed.
TEST_F(LineBlockTransferTest, ShortWritesAreResentFiveTimesAtMost) {
    TempFirmwareFile file(kTestHeader, imageLines(2, 10));
    visa.reply(":diag:upd:block:size?", "4096");
    visa.on(":diag:update:block? ",
            {Response::shortWrite(5, Response::line("0")),
             Response::shortWrite(5, Response::line("0")), Response::line("0")});
    EXPECT_EQ(uploadLineBlocks(unit(), file.path, kTestHeaderLines, job.platform()), 0);
    ASSERT_EQ(blockCommands().size(), 3u);
    EXPECT_EQ(blockCommands()[0], blockCommands()[2]);

    visa.clearRules();
    visa.clearLog();
    fakes.progressWindows.events.clear();
    visa.reply(":diag:upd:block:size?", "4096");
    visa.on(":diag:update:block? ", Response::shortWrite(5, Response::line("0")));
    EXPECT_EQ(uploadLineBlocks(unit(), file.path, kTestHeaderLines, job.platform()), -1);
    EXPECT_EQ(blockCommands().size(), 5u);
    EXPECT_EQ(fakes.progressWindows.events.back(), "destroy");
}

// Each case has 3000 image characters and a block size of 100, so there are many blocks. The first
// block is answered "0" and the second fails. The run therefore stops after two commands and
// returns the failure's own status: the unit's number, the write error or the timeout.
TEST_F(LineBlockTransferTest, FailuresEndTheTransferWithTheirStatus) {
    struct Case {
        const char* name;
        Response block;
        std::int32_t status;
    };
    const Case cases[] = {
        {"unit answers a number", Response::line("-3"), -3},
        {"write fails", Response::writeFails(io::kViErrorIo), io::kViErrorIo},
        {"reply never comes", Response::silent(), io::kViErrorTimeout},
    };
    for (const Case& c : cases) {
        TempFirmwareFile file(kTestHeader, imageLines(300, 10));
        visa.clearRules();
        visa.clearLog();
        fakes.progressWindows.events.clear();
        visa.reply(":diag:upd:block:size?", "100");
        visa.on(":diag:update:block? ", {Response::line("0"), c.block});
        EXPECT_EQ(uploadLineBlocks(unit(), file.path, kTestHeaderLines, job.platform()), c.status)
            << c.name;
        EXPECT_EQ(blockCommands().size(), 2u) << c.name;
        EXPECT_EQ(fakes.progressWindows.events.back(), "destroy") << c.name;
    }
}

// Both halves return -1. A failed block-size query shows no box. A file that cannot be opened
// shows one plain box naming the path, sends no block and never creates a progress window.
TEST_F(LineBlockTransferTest, BlockSizeQueryFailureAndMissingFileSendNoBlock) {
    visa.on(":diag:upd:block:size?", Response::silent());
    EXPECT_EQ(uploadLineBlocks(unit(), "/nonexistent/fw.xs", 3, job.platform()), -1);
    EXPECT_TRUE(fakes.messageBoxes.shown.empty());

    visa.clearRules();
    visa.reply(":diag:upd:block:size?", "4096");
    EXPECT_EQ(uploadLineBlocks(unit(), "/nonexistent/fw.xs", 3, job.platform()), -1);
    ASSERT_EQ(fakes.messageBoxes.shown.size(), 1u);
    EXPECT_EQ(fakes.messageBoxes.shown[0].request.text,
              "Cannot open the firmware file \"/nonexistent/fw.xs\".");
    EXPECT_EQ(fakes.messageBoxes.shown[0].request.icon, platform::Icon::None);
    EXPECT_TRUE(blockCommands().empty());
    EXPECT_TRUE(fakes.progressWindows.events.empty());
}

// CR LF reaches the unit as LF, and the Ctrl-Z byte ends the image. The payload "S1\nS2\n" is 6
// characters, head "#16".
TEST_F(LineBlockTransferTest, CrLfReadsAsLfAndCtrlZEndsTheImage) {
    EXPECT_EQ(upload("S1\r\nS2\r\n\x1AS3 never sent\n", "4096"), 0);
    EXPECT_EQ(blockCommands(), std::vector<std::string>{":diag:update:block? 1, 1, #16S1\nS2\n"});
}

// The lines run from 10 to 79 characters plus LF, until the image passes 300000 characters. Every
// payload must stay within 1000, end on LF, and join back into the exact image.
TEST_F(LineBlockTransferTest, BlocksAcrossReadBufferBoundariesCarryTheImageExactly) {
    // Far more than one read buffer of the file, with lines of varying length.
    std::string image;
    for (int i = 0; image.size() < 300000; ++i)
        image += std::string(10 + i % 70, 'A' + i % 26) + "\n";
    EXPECT_EQ(upload(image, "1000"), 0);
    std::string carried;
    for (const auto& command : blockCommands()) {
        const std::string payload = blockPayload(command);
        EXPECT_LE(payload.size(), 1000u);
        EXPECT_EQ(payload.back(), '\n');  // every block ends on a line end
        carried += payload;
    }
    EXPECT_EQ(carried, image);
}

// NUL padding after the last record is image text like any other: the block's header counts
// it, so it must go out whole, not cut off at the first NUL.
TEST_F(LineBlockTransferTest, NulPaddingIsSentAsTheBlockSays) {
    // The padding is three NULs and a LF. Worked: 6 characters of records plus 4 of padding give
    // the head "#210".
    const std::string padding("\0\0\0\n", 4);
    EXPECT_EQ(upload("S1\nS9\n" + padding, "4096"), 0);
    EXPECT_EQ(blockCommands(),
              std::vector<std::string>{":diag:update:block? 1, 1, #210S1\nS9\n" + padding});
}

// The 0xFF byte stops both the count (6) and the transfer, so "S3" is never sent.
TEST_F(LineBlockTransferTest, ByteFFEndsTheImageForCountAndTransferAlike) {
    EXPECT_EQ(upload("S1\nS2\n\xFFS3\n", "4096"), 0);
    EXPECT_EQ(unit().imageChars, 6);
    EXPECT_EQ(blockCommands(), std::vector<std::string>{":diag:update:block? 1, 1, #16S1\nS2\n"});
}

}  // namespace
}  // namespace kestrova::testing
