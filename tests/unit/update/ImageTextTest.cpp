#include <gtest/gtest.h>

#include "UpdateFixture.h"
#include "update/ImageText.h"

namespace kestrova::testing {
namespace {

// The image as TextReader reads it one character at a time: the reference.
std::string readByCharacter(const std::string& path, int headerLines) {
    TextReader reader;
    EXPECT_TRUE(reader.open(path));
    std::string line;
    for (int i = 0; i < headerLines; ++i) reader.readLine(line, 4096);
    std::string text;
    for (int c = reader.get(); c != TextReader::kEnd && c != 0xFF; c = reader.get()) {
        text.push_back(static_cast<char>(c));
    }
    return text;
}

TEST(ImageTextTest, ChunkedReadingMatchesReadingByCharacter) {
    const std::size_t chunk = 1 << 16;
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
        taken.skipHeader(kTestHeaderLines, 4096);
        std::string text;
        while (taken.take(text, 1000) == 1000) {
        }
        EXPECT_EQ(text, expected);

        ImageText counted;
        ASSERT_TRUE(counted.open(file.path));
        counted.skipHeader(kTestHeaderLines, 4096);
        std::int64_t chars = 0;
        std::int64_t longest = 0;
        counted.countRest(chars, longest);
        EXPECT_EQ(chars, static_cast<std::int64_t>(expected.size()));
    }
}

}  // namespace
}  // namespace kestrova::testing
