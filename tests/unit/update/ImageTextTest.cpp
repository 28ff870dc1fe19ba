/*
 * Checks ImageText, which reads a firmware image in chunks, against TextReader read one character
 * at a time after the same header lines. take must yield exactly the reference text, and countRest
 * must count as many characters. The cases cover chunk ends, CR handling, Ctrl-Z, 0xFF and an
 * empty image. Longest-line counting is checked on its own.
 */
#include <gtest/gtest.h>

#include <tuple>

#include "UpdateFixture.h"
#include "update/ImageText.h"

namespace kestrova::testing {
namespace {

// The image as TextReader reads it one character at a time: the reference.
std::string readByCharacter(const std::string& path, int headerLines) {
    TextReader reader;
    EXPECT_TRUE(reader.open(path));
    std::string line;
    // Each header line is read with a limit of 4096. The image then ends at kEnd or at 0xFF,
    // whichever comes first.
    for (int i = 0; i < headerLines; ++i) reader.readLine(line, 4096);
    std::string text;
    for (int c = reader.get(); c != TextReader::kEnd && c != 0xFF; c = reader.get()) {
        text.push_back(static_cast<char>(c));
    }
    return text;
}

TEST(ImageTextTest, ChunkedReadingMatchesReadingByCharacter) {
    const std::size_t chunk = 1 << 16;
    // 65535 fill characters put the next image character at position 65536, the 1 << 16 boundary
    // the case names refer to.
    const std::string fill(chunk - 1, 'x');
    const std::pair<const char*, std::string> cases[] = {
        {"CR LF split by the chunk end", fill + "\r\nS1\r\n"},
        {"CR then other text at the chunk end", fill + "\rS1\n"},
        {"CR as the last byte", "S1\r\nS2\r"},
        {"CR CR LF", "S1\r\r\nS2\n"},
        {"Ctrl-Z in a later chunk", fill + fill + "\n\x1Anever\n"},
        {"0xFF ends", fill + "ab\xFFnever\n"},
        {"empty image", ""},
    };
    for (const auto& [name, image] : cases) {
        SCOPED_TRACE(name);
        TempFirmwareFile file(kTestHeader, image);
        const std::string expected = readByCharacter(file.path, kTestHeaderLines);

        ImageText taken;
        ASSERT_TRUE(taken.open(file.path));
        taken.skipHeader(kTestHeaderLines);
        std::string text;
        // The loop stops at the first take that returns fewer than 1000. text must then hold the
        // whole image, so the takes accumulate in it.
        while (taken.take(text, 1000) == 1000) {
        }
        EXPECT_EQ(text, expected);

        ImageText counted;
        ASSERT_TRUE(counted.open(file.path));
        counted.skipHeader(kTestHeaderLines);
        std::int64_t chars = 0;
        std::int64_t longest = 0;
        counted.countRest(chars, longest);
        EXPECT_EQ(chars, static_cast<std::int64_t>(expected.size()));
    }
}

TEST(ImageTextTest, LongestLineCountsTheLastLineWithOrWithoutLineFeed) {
    const std::string fill((1 << 16) - 2, 'x');
    // The LF counts in a line's length: "S222" with LF gives 5, and "S22222" without LF gives 6.
    // 65534 x's plus "yyyy" give 65538. Ctrl-Z leaves "S1" with LF and "S22", 3 each.
    const std::tuple<const char*, std::string, std::int64_t> cases[] = {
        {"every line ends in LF", "S1\nS222\n", 5},
        {"last line without LF is the longest", "S1\nS22222", 6},
        {"last line without LF across a chunk end", "S1\n" + fill + "yyyy", (1 << 16) + 2},
        {"Ctrl-Z cuts the last line", "S1\nS22\x1AS3333333333\n", 3},
        {"empty image", "", 0},
    };
    for (const auto& [name, image, longest] : cases) {
        SCOPED_TRACE(name);
        TempFirmwareFile file(kTestHeader, image);
        ImageText counted;
        ASSERT_TRUE(counted.open(file.path));
        counted.skipHeader(kTestHeaderLines);
        std::int64_t chars = 0;
        std::int64_t longestLine = 0;
        counted.countRest(chars, longestLine);
        EXPECT_EQ(longestLine, longest);
    }
}

}  // namespace
}  // namespace kestrova::testing
