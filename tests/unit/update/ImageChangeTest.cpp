#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "ProcedureFixture.h"
#include "firmware/FileDigest.h"
#include "firmware/FirmwareImage.h"
#include "update/ImageText.h"
#include "update/OutcomeTexts.h"
#include "update/TextRules.h"

namespace kestrova::testing {
namespace {

// A file far larger than what the transfer reads ahead, so that a rewrite after the second
// block changes bytes not yet read.
constexpr int kLines = 12000;
constexpr int kLineLength = 40;

// Writes other bytes over the file's image in place: the same size, other data.
void rewriteInPlace(const std::string& path) {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(kTestHeader.size()));
    std::string other = imageLines(kLines, kLineLength);
    for (char& c : other) {
        if (c == 'A') c = 'B';
    }
    file << other;
}

class ImageChangeTest : public ProcedureTest {
  protected:
    ImageChangeTest() : big(kTestHeader, imageLines(kLines, kLineLength)) {
        job.filePath = big.path;
        job.header.maxblocksize = "4096";
    }

    // The front end's part: the file opened and checked once, as when it was chosen.
    void chooseFile() {
        ASSERT_TRUE(job.image.open(job.filePath));
        ASSERT_TRUE(job.image.checkImage(job.header));
    }

    // The unit's answers, and a rewrite of the file as the block with this number arrives.
    void rewriteAtBlock(int number) {
        visa.responder = [this, number](const std::string& command) {
            if (text::startsWith(command, ":diag:update:block? " + std::to_string(number) + ",")) {
                rewriteInPlace(big.path);
            }
            return respond(command);
        };
    }

    int commandsStartingWith(const std::string& prefix) const {
        int count = 0;
        for (const auto& command : visa.commands()) {
            if (text::startsWith(command, prefix)) ++count;
        }
        return count;
    }
    int blocksSent() const { return commandsStartingWith(":diag:update:block? "); }

    void useFamily(bool tarvikFamily) {
        visa.clearRules();
        visa.clearLog();
        tarvik = false;
        inLoader = false;
        if (tarvikFamily) {
            useTarvik();
        } else {
            useDurnel();
        }
    }

    std::string changedText() const {
        return text::fill(texts::kFileChangedWhileSending, {big.path});
    }

    TempFirmwareFile big;
};

// A file rewritten while it is sent never ends in success, and the unit is never told to
// finish with a mixed image: tarvik gets the aborting end, durnel never gets its last block
// nor its end command.
TEST_F(ImageChangeTest, AFileRewrittenWhileSentIsNeverFinished) {
    struct Case {
        const char* family;
        bool tarvik;
    };
    for (const Case c : {Case{"tarvik", true}, Case{"durnel", false}}) {
        SCOPED_TRACE(c.family);
        TempFirmwareFile fresh(kTestHeader, imageLines(kLines, kLineLength));
        job.filePath = fresh.path;
        big.path.swap(fresh.path);  // the rewrite and the texts follow the file of this round
        chooseFile();
        useFamily(c.tarvik);
        rewriteAtBlock(2);
        EXPECT_FALSE(run());
        EXPECT_EQ(job.outcomeKind, OutcomeKind::Failed);
        EXPECT_EQ(result, changedText());
        EXPECT_TRUE(job.image.changedWhileSending());
        EXPECT_NE(job.image.sentSha256(), job.image.sha256());
        if (c.tarvik) {
            EXPECT_EQ(visa.countCommand(":diag:upd:end? 1,0"), 0);
            EXPECT_EQ(visa.commands().back(), ":diag:upd:end? 1,1");
            EXPECT_EQ(blocksSent(), (kLines * kLineLength) / 4096 + 1);
        } else {
            // The last block was held back: the blocks sent carry less than the image.
            std::size_t carried = 0;
            for (const auto& command : blockCommands()) carried += blockPayload(command).size();
            EXPECT_GT(blocksSent(), 2);
            EXPECT_LT(carried, static_cast<std::size_t>(kLines * kLineLength));
            EXPECT_GT(carried + 2 * 4096, static_cast<std::size_t>(kLines * kLineLength));
            for (const auto& command : visa.commands()) {
                EXPECT_FALSE(text::startsWith(command, ":diag:upd:end")) << command;
            }
        }
        expectCleanEnd();
        big.path.swap(fresh.path);
    }
}

// The same file left alone goes through, and the digest of what was sent is the checked one.
TEST_F(ImageChangeTest, AnUnchangedFileSendsTheCheckedBytes) {
    for (bool tarvikFamily : {true, false}) {
        SCOPED_TRACE(tarvikFamily ? "tarvik" : "durnel");
        chooseFile();
        useFamily(tarvikFamily);
        EXPECT_TRUE(run()) << result;
        EXPECT_EQ(job.outcomeKind, OutcomeKind::Succeeded);
        EXPECT_FALSE(job.image.changedWhileSending());
        EXPECT_EQ(job.image.sentSha256(), job.image.sha256());
        EXPECT_EQ(job.image.sha256().size(), 64u);
    }
}

// Between the choice of the file and the update: a file written with other bytes is
// refused before any update command; one only touched is checked again and sent; one
// renamed over the path does not matter, the open file is what was checked and is sent.
TEST_F(ImageChangeTest, AFileChangedBeforeTheUpdateIsCheckedAgainOrRefused) {
#ifdef _WIN32
    // Windows (seen under wine) shows a file written through another handle with its old
    // time while the reader holds it open, so there the change is found only by the running
    // hash: the unit gets the abort code and the outcome is a failure (the test above). A
    // file held open cannot be renamed over there either.
    GTEST_SKIP() << "the time of a file held open is not updated on Windows";
#endif
    useTarvik();
    chooseFile();
    rewriteInPlace(big.path);
    EXPECT_FALSE(run());
    EXPECT_EQ(job.outcomeKind, OutcomeKind::Refused);
    EXPECT_EQ(result, text::fill(texts::kFileChangedBeforeStart, {big.path}));
    EXPECT_EQ(commandsStartingWith(":diag:upd:start? "), 0);
    EXPECT_EQ(blocksSent(), 0);

    // Written again with the same bytes: a new modification time, the same digest.
    TempFirmwareFile same(kTestHeader, imageLines(kLines, kLineLength));
    job.filePath = same.path;
    chooseFile();
    const std::string checked = job.image.sha256();
    std::ofstream(same.path, std::ios::binary) << kTestHeader << imageLines(kLines, kLineLength);
    visa.clearLog();
    EXPECT_TRUE(run()) << result;
    EXPECT_EQ(job.image.sentSha256(), checked);

    // Another file renamed over the path: the one that was checked is sent.
    TempFirmwareFile first(kTestHeader, imageLines(kLines, kLineLength));
    TempFirmwareFile other(kTestHeader, imageLines(kLines / 2, kLineLength));
    job.filePath = first.path;
    chooseFile();
    const std::string firstDigest = job.image.sha256();
    std::filesystem::rename(other.path, first.path);
    visa.clearLog();
    EXPECT_TRUE(run()) << result;
    EXPECT_EQ(job.image.sentSha256(), firstDigest);
    EXPECT_EQ(blocksSent(), (kLines * kLineLength) / 4096 + 1);
}

// The pass counts what the transfers count: characters and longest line, up to a 0xFF or a
// Ctrl-Z, with CR LF read as LF.
TEST(FirmwareImageTest, ThePassCountsAsTheTransferReads) {
    const std::string fill((1 << 16) - 2, 'x');
    const std::pair<const char*, std::string> cases[] = {
        {"plain lines", "S1\nS222\n"},
        {"CR LF", "S1\r\nS2222\r\n"},
        {"last line without LF across the buffer", "S1\n" + fill + "yyyy"},
        {"Ctrl-Z ends", "S1\nS22\x1AS3333333333\n"},
        {"0xFF ends", "S1\nS22\xFFS3333333333\n"},
        {"empty", ""},
        {"a line longer than any record", "S1\n" + std::string(700, 'x') + "\nS22\n"},
        {"a line across the buffer", fill + "yyyy\nS1\n"},
    };
    for (const auto& [name, image] : cases) {
        SCOPED_TRACE(name);
        TempFirmwareFile file(kTestHeader, image);
        FirmwareImage checked;
        ASSERT_TRUE(checked.open(file.path));
        FirmwareHeader header;
        header.headerlength = kTestHeaderLines;
        ASSERT_TRUE(checked.checkImage(header));
        ImageText counted;
        ASSERT_TRUE(counted.open(file.path));
        counted.skipHeader(kTestHeaderLines);
        std::int64_t chars = 0;
        std::int64_t longest = 0;
        counted.countRest(chars, longest);
        EXPECT_EQ(checked.imageChars(), chars);
        EXPECT_EQ(checked.longestLine(), longest);
        std::string digest;
        ASSERT_TRUE(fileSha256Hex(file.path, digest));
        EXPECT_EQ(checked.sha256(), digest);
    }
}

// A check taken from elsewhere (a fleet's, for its targets) is taken only for the file it
// was made on, and then the transfer proves with SHA-256 that it read the bytes of that
// digest: the digest as given in either case lets them through, another digest never does.
TEST(FirmwareImageTest, ACheckTakenFromElsewhereIsProvedByTheDigest) {
    const std::string image = imageLines(3000, 40);
    TempFirmwareFile file(kTestHeader, image);
    TempFirmwareFile other(kTestHeader, image);
    std::string digest;
    ASSERT_TRUE(fileSha256Hex(file.path, digest));
    FileStamp fileStamp, otherStamp;
    {
        FirmwareHeader header;
        header.headerlength = kTestHeaderLines;
        FirmwareImage first, second;
        ASSERT_TRUE(first.open(file.path) && first.checkImage(header));
        ASSERT_TRUE(second.open(other.path) && second.checkImage(header));
        fileStamp = first.checkedStamp();
        otherStamp = second.checkedStamp();
    }
    std::string upper = digest;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string wrong = digest;
    wrong[0] = wrong[0] == '0' ? '1' : '0';

    struct Case {
        const char* name;
        FileStamp stamp;
        std::string sha256;
        bool taken;
        bool sentAsChecked;
    };
    const Case cases[] = {
        {"the file checked", fileStamp, digest, true, true},
        {"its digest in upper case", fileStamp, upper, true, true},
        {"another digest", fileStamp, wrong, true, false},
        {"another file with the same bytes", otherStamp, digest, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareImage taken;
        ASSERT_TRUE(taken.open(file.path));
        ASSERT_EQ(taken.adoptCheck(c.sha256, 120000, 41, c.stamp), c.taken);
        EXPECT_EQ(taken.checked(), c.taken);
        if (!c.taken) continue;
        EXPECT_EQ(taken.imageChars(), 120000);
        TextReader* reader = taken.beginTransfer(kTestHeaderLines);
        ASSERT_NE(reader, nullptr);
        char buffer[4096];
        while (reader->read(buffer, sizeof buffer) > 0) {
        }
        EXPECT_EQ(taken.sentAsChecked(), c.sentAsChecked);
        EXPECT_EQ(taken.changedWhileSending(), !c.sentAsChecked);
        EXPECT_EQ(taken.sentSha256(), digest);  // what was read, whatever was claimed
    }
}

}  // namespace
}  // namespace kestrova::testing
