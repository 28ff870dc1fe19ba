#include <gtest/gtest.h>

#include <random>
#include <string>

#include "firmware/TextReader.h"
#include "support/TextReaderDifferential.h"

namespace kestrova {
namespace {

using testing::textByTheRules;
using testing::textThroughReader;

// Chunk boundaries that fall between a CR and its LF, on a Ctrl-Z, and reads of one
// character at a time: the chunked read keeps the rules of get() in each.
TEST(TextReader, ChunkedReadKeepsTheTextRules) {
    struct Case {
        std::string bytes;
        std::string plan;
        std::string text;
    };
    const Case cases[] = {
        {"a\r\nb", std::string(1, '\x02'), "a\nb"},        // CR LF split across reads of 1
        {"ab\r\nc", std::string(1, '\x03'), "ab\nc"},      // CR last in a chunk of 2
        {"a\r\rb\r", std::string(1, '\x40'), "a\r\rb\r"},  // lone CRs stay, one at the end
        {"a\r\x1a\r\n", std::string(1, '\x40'), "a\r"},    // CR before Ctrl-Z stays
        {"ab\r", std::string(1, '\x03'), "ab\r"},          // CR at the end of the file
        {"\x1a"
         "abc",
         std::string(1, '\x40'), ""},  // Ctrl-Z first: no text
        {std::string("a\0\r\n\xff", 5), std::string(1, '\x40'), std::string("a\0\n\xff", 4)},
        {"line\r\nmore\r\n", std::string("\x00\x01\x05", 3), "line\nmore\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(textByTheRules(c.bytes), c.text);
        EXPECT_EQ(textThroughReader(c.bytes, c.plan), c.text);
    }
}

// Random text dense in CR, LF and Ctrl-Z, read in random mixes of chunk sizes.
TEST(TextReader, ChunkedReadAgreesWithTheRulesOnRandomText) {
    std::mt19937 random(16);
    const char alphabet[] = {'\r', '\n', '\x1a', 'a', '\xff', '\0'};
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 300, ' ');
        for (char& c : bytes) {
            // Ctrl-Z rarely, so that most texts go on past the first chunks.
            c = alphabet[random() % 6];
            if (c == '\x1a' && random() % 8 != 0) c = 'z';
        }
        std::string plan(1 + random() % 6, ' ');
        for (char& c : plan) c = static_cast<char>(random() % 12);
        ASSERT_EQ(textThroughReader(bytes, plan), textByTheRules(bytes)) << "round " << round;
    }
}

// A file larger than the reader's own buffer, with CR LF pairs throughout.
TEST(TextReader, LargeFileWithCrLfReadsAsLf) {
    std::string bytes;
    for (int i = 0; i < 40000; ++i) bytes += "S3250010" + std::to_string(i) + "\r\n";
    std::string plan(1, static_cast<char>(255));
    EXPECT_EQ(textThroughReader(bytes, plan), textByTheRules(bytes));
}

}  // namespace
}  // namespace kestrova
