/*
 * Table-driven checks of the simulator's text parsers: SCPI header matching and program-message
 * splitting, block-argument parsing with a size limit, incremental S-record decoding, the splitter
 * that finds where one command ends in a byte stream, and the fault-option parser. Each test feeds
 * fixed strings, or images built by testing::image, and checks only public results. The S-record
 * and splitter tests also feed the same input in pieces, so a parser whose result depends on where
 * reads happen to split the stream fails here.
 */
#include <gtest/gtest.h>

#include "TestImage.h"
#include "sim/BlockArguments.h"
#include "sim/Faults.h"
#include "sim/MessageSplitter.h"
#include "sim/ScpiHeader.h"
#include "sim/SrecordStream.h"

namespace kestrova::sim {
namespace {

// In each row the pattern's uppercase letters mark the short form. The rows show that a leading
// colon is optional and each mnemonic must be typed as its whole short or whole long form: blo is
// neither for BLOCk, while bloc and block both match. The trailing question mark and the number of
// levels must also match exactly.
TEST(ScpiHeader, ShortAndLongFormsInAnyCase) {
    struct Case {
        const char* pattern;
        const char* typed;
        bool matches;
    };
    const Case cases[] = {
        {"DIAGnostic:UPDate:BLOCk?", ":diag:update:block?", true},
        {"DIAGnostic:UPDate:BLOCk?", "DIAG:UPD:BLOC?", true},
        {"DIAGnostic:UPDate:BLOCk?", "diagnostic:upd:block?", true},
        {"DIAGnostic:UPDate:BLOCk?", ":diag:upd:blo?", false},
        {"DIAGnostic:UPDate:BLOCk?", ":diag:upd:block", false},
        {"DIAGnostic:UPDate:BLOCk?", ":diag:upd:block:size?", false},
        {"DIAGnostic:UPDate:BLOCk:SIZE?", ":diag:upd:block:size?", true},
        {"DIAGnostic:UPDate:REBoot", ":diag:upd:reb", true},
        {"DIAGnostic:REBoot", ":diag:reboot", true},
        {"DIAGnostic:REBoot", ":diag:upd:reb", false},
        {"SYSTem:ERRor?", "syst:err?", true},
        {"*IDN?", "*idn?", true},
        {"*IDN?", "*idn", false},
        {"*IDN?", ":*idn?", true},
    };
    for (const Case& c : cases) {
        // The pattern and typed text go into any failure message, so the failing row can be found.
        EXPECT_EQ(headerMatches(c.pattern, c.typed), c.matches) << c.pattern << " " << c.typed;
    }
    // Leading spaces and the CR LF terminator are dropped, and the arguments are what follows the
    // whitespace after the header.
    const auto message = splitProgramMessage("  :diag:upd:end? 2,0\r\n");
    EXPECT_EQ(message.header, ":diag:upd:end?");
    EXPECT_EQ(message.arguments, "2,0");
}

TEST(BlockArguments, Cases) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<int64_t> numbers;
        const char* data;
    };
    // A block is '#', one digit giving how many length digits follow, the length, then that many
    // bytes: in #15hello, 1 length digit gives length 5 and data hello. The data may hold LFs.
    // After it only whitespace, one semicolon and a terminator are accepted, so #14hello fails on
    // the spare o, and a second LF after the data fails too.
    const Case cases[] = {
        {"3, 12, #15hello\n", true, {3, 12}, "hello"},
        {"3,12,#15hello", true, {3, 12}, "hello"},
        {"7, #15hel\nl\r\n", true, {7}, "hel\nl"},
        {"1, #10\n", true, {1}, ""},
        {"1, #15hel\n\n \r\n", true, {1}, "hel\n\n"},
        {"#15hello", true, {}, "hello"},
        {"1, #15hell", false, {}, ""},
        {"1, #15hello!\n", false, {}, ""},
        {"1, #15hello\n\n", false, {}, ""},
        {"1, #15hello \n", true, {1}, "hello"},
        {"1, #15hello;\n", true, {1}, "hello"},
        {"1, #15hello;;\n", false, {}, ""},
        {"1, #15hello;x\n", false, {}, ""},
        {"1, #14hello", false, {}, ""},
        {"1, #0hello\n", false, {}, ""},
        {"1 #15hello", false, {}, ""},
        {"x, #15hello", false, {}, ""},
        {"1, #9999999999", false, {}, ""},
    };
    for (const Case& c : cases) {
        // 4096 is the largest declared block length these rows may use.
        const auto parsed = parseBlockArguments(c.text, 4096);
        EXPECT_EQ(parsed.ok, c.ok) << c.text << " " << parsed.error;
        // Rows expected to fail carry no numbers or data to compare.
        if (!c.ok) continue;
        EXPECT_EQ(parsed.numbers, c.numbers) << c.text;
        EXPECT_EQ(parsed.data, c.data) << c.text;
    }
    // With a limit of 4, the declared length 5 is refused, and declaredLength stays 0 instead of
    // reporting the refused length.
    const auto tooLong = parseBlockArguments("1, #15hello", 4);
    EXPECT_FALSE(tooLong.ok);
    EXPECT_EQ(tooLong.declaredLength, 0u);
}

TEST(SrecordStream, SplitsAnywhereGiveTheSameResult) {
    // Piece sizes of 1, 2, 7, 79, 80 and 4096 characters cut lines at many different points, and
    // the last size passes most or all of the text at once.
    const std::string text = testing::image("A.02.00", 300);
    for (std::size_t piece : {1u, 2u, 7u, 79u, 80u, 4096u}) {
        SrecordStream stream;
        for (std::size_t at = 0; at < text.size(); at += piece) {
            // substr clamps the last piece at the end of the text.
            ASSERT_TRUE(stream.feed(std::string_view(text).substr(at, piece))) << stream.error();
        }
        // finish must come after the last feed; only then is the image complete and the end record
        // checked.
        ASSERT_TRUE(stream.finish()) << stream.error();
        EXPECT_EQ(stream.dataBytes(), 300u);
        EXPECT_EQ(stream.headerText(), "A.02.00");
        EXPECT_EQ(stream.lowestAddress(), 0x00100000u);
    }
}

TEST(SrecordStream, RefusesBrokenImages) {
    struct Case {
        const char* name;
        std::string text;
        const char* error;
    };
    // Changing one character of the first S3 record leaves its stored checksum wrong.
    std::string badSum = testing::image("A", 64);
    badSum[badSum.find("S3") + 20] ^= 1;
    std::string badCount = testing::image("A", 64);
    // Raising the first record's byte count field from 25 to 26 makes it claim one byte more than
    // the line holds.
    badCount.replace(badCount.find("S325"), 4, "S326");
    const std::string good = testing::image("A", 64);
    const Case cases[] = {
        {"checksum", badSum, "checksum"},
        {"count", badCount, "byte count"},
        {"no end record", good.substr(0, good.rfind("S7")), "no end record"},
        {"after the end", good + testing::record('1', {0, 0, 1}), "after the end"},
        {"type S4", "S4030000FC\n", "unknown record type"},
        {"hex", "S1030000FX\n", "hex"},
        {"long line", std::string(600, 'S') + "\n", "longer than"},
        {"not a record", "hello\n", "not an S-record"},
    };
    for (const Case& c : cases) {
        SrecordStream stream;
        // If feed already fails, && skips finish; either way the error text must name the problem.
        const bool ok = stream.feed(c.text) && stream.finish();
        EXPECT_FALSE(ok) << c.name;
        EXPECT_NE(stream.error().find(c.error), std::string::npos)
            << c.name << ": " << stream.error();
    }
    SrecordStream crlf;
    std::string windows = testing::image("A", 64);
    // Each LF gets a CR in front, and at += 2 steps past both: an LF found at 10 becomes CR at 10
    // and LF at 11, and the search resumes at 12.
    for (std::size_t at = 0; (at = windows.find('\n', at)) != std::string::npos; at += 2) {
        windows.insert(at, 1, '\r');
    }
    EXPECT_TRUE(crlf.feed(windows) && crlf.finish()) << crlf.error();
}

TEST(MessageSplitter, SkipsBlockDataQuotesAndNonDecimalNumbers) {
    // The ten data bytes after #210 hold LFs, a quote and a #3 that must not be taken for a
    // terminator, the start of a string or a new block.
    const std::string block = ":diag:update:block? 1, #210a\nb\"c#3\nxyz\n";
    // The quoted string holds an LF, and #h00100000 is a hexadecimal number, not a block header.
    const std::string tarvikStart = ":diag:upd:start? \"\",\"a\nb\",\"\",#h00100000,8192\n";
    MessageSplitter splitter;
    EXPECT_EQ(splitter.find(block, 4096), block.size());
    splitter.reset();
    EXPECT_EQ(splitter.find(tarvikStart, 4096), tarvikStart.size());
    splitter.reset();
    const std::string two = "*idn?\r\nsyst:err?\n";
    // "*idn?\r\n" is 7 bytes, so the first message ends there and syst:err? is left for the next
    // search.
    EXPECT_EQ(splitter.find(two, 4096), 7u);

    // Fed byte by byte, the end is found at the same place.
    splitter.reset();
    // Growing prefixes of the message must yield no end until the last byte is there, and then the
    // same end as the whole message gave.
    std::optional<std::size_t> end;
    for (std::size_t n = 1; n <= block.size() && !end; ++n) {
        end = splitter.find(std::string_view(block).substr(0, n), 4096);
        if (!end) {
            EXPECT_LT(n, block.size());
        }
    }
    EXPECT_EQ(end, block.size());

    splitter.reset();
    // #45000 declares four length digits and a length of 5000, over the 4096 limit, so no end is
    // returned and overlong reports why.
    EXPECT_FALSE(splitter.find(":diag:update:block? 1, #45000", 4096));
    EXPECT_TRUE(splitter.overlong());
}

TEST(Faults, NamesAndArguments) {
    Faults faults;
    std::string error;
    // Options with =value take an integer count, except slow-reboot, which takes a decimal number.
    for (const char* faultText :
         {"other-maker", "refuse-start", "refuse-block=3", "drop-at-block=4", "silent-at-block=5",
          "bad-checksum", "no-loader", "wrong-revision", "wrong-priority", "no-return",
          "error-queue=60", "slow-reboot=2.5"}) {
        EXPECT_TRUE(applyFault(faultText, faults, error)) << faultText << ": " << error;
    }
    EXPECT_TRUE(faults.otherMaker && faults.refuseStart && faults.badChecksum && faults.noLoader &&
                faults.wrongRevision && faults.wrongPriority && faults.noReturn);
    EXPECT_EQ(faults.refuseBlock, 3);
    EXPECT_EQ(faults.dropAtBlock, 4);
    EXPECT_EQ(faults.silentAtBlock, 5);
    EXPECT_EQ(faults.errorQueue, 60);
    EXPECT_EQ(faults.slowReboot, 2.5);
    // The twelve names applied above equal the table size, so a table entry added without a test
    // here fails this check.
    EXPECT_EQ(faultTable().size(), 12u);
    // A missing value, zero, a non-number, a value on a plain flag, a negative number and an
    // unknown name are each refused with a message.
    for (const char* bad : {"refuse-block", "refuse-block=0", "refuse-block=x", "no-loader=1",
                            "slow-reboot=-1", "melt-down"}) {
        EXPECT_FALSE(applyFault(bad, faults, error)) << bad;
        EXPECT_FALSE(error.empty());
    }
}

}  // namespace
}  // namespace kestrova::sim
