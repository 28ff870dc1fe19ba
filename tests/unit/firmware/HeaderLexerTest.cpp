/*
 * Checks HeaderLexer, which splits one header line into percent, equals, word, key-word and
 * end-of-file tokens. A table-driven suite gives each line to a fresh lexer through setInput. It
 * then calls nextToken until kEndFile and compares the codes, plus the tokenText of words and key
 * words. Other tests check the static keywordCode and tokenName lookups, the 254-character limit
 * of setInput, and what the lexer gives when its input is missing or was refused.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "firmware/HeaderLexer.h"

namespace kestrova {
namespace {

using Token = std::pair<int, std::string>;  // code, and the word text for word tokens

// Reads at most 50 tokens, so a lexer that never yields kEndFile fails the comparison instead of
// hanging the test. blanksInWord is passed on every call because nextToken takes it per token.
std::vector<Token> tokens(const std::string& line, bool blanksInWord) {
    HeaderLexer lexer;
    lexer.setInput(line);
    std::vector<Token> out;
    for (int i = 0; i < 50; ++i) {
        const int code = lexer.nextToken(blanksInWord);
        // Text is kept only for words and key words, whose codes are kString or above kLastNonKey.
        // Every other token gets an empty string, so the expectations need not say what tokenText
        // holds after it.
        out.emplace_back(code, code == HeaderLexer::kString || code > HeaderLexer::kLastNonKey
                                   ? lexer.tokenText()
                                   : std::string());
        if (code == HeaderLexer::kEndFile) break;
    }
    return out;
}

// Short names for the token codes keep each case of the table on a few lines.
constexpr int S = HeaderLexer::kString;
constexpr int P = HeaderLexer::kPercent;
constexpr int E = HeaderLexer::kEq;
constexpr int END = HeaderLexer::kEndFile;

struct LexCase {
    const char* name;
    std::string line;
    bool blanksInWord;
    std::vector<Token> expected;
};
// Lets gtest print a failing case by its name rather than its raw bytes.
void PrintTo(const LexCase& c, std::ostream* os) {
    *os << c.name;
}

class HeaderLexerTokens : public ::testing::TestWithParam<LexCase> {};

TEST_P(HeaderLexerTokens, SplitsTheLine) {
    const LexCase& c = GetParam();
    EXPECT_EQ(tokens(c.line, c.blanksInWord), c.expected);
}

// The last argument names each instance after its case, so every name must stay a valid test name
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Lines, HeaderLexerTokens,
    ::testing::Values(
        LexCase{"key_line",
                "%model=VX2040\n",
                false,
                {{P, ""}, {HeaderLexer::kModel, "model"}, {E, ""}, {S, "VX2040"}, {END, ""}}},
        LexCase{"blanks_around_every_token_are_skipped",
                " \t %  MoDeL \t=\t vx \n",
                false,
                {{P, ""}, {HeaderLexer::kModel, "MoDeL"}, {E, ""}, {S, "vx"}, {END, ""}}},
        LexCase{"space_ends_a_word", "A.01 beta", false, {{S, "A.01"}, {S, "beta"}, {END, ""}}},
        LexCase{"blanks_in_word_run_on_to_tab",
                "a b  c \td e\n",
                true,
                {{S, "a b  c "}, {S, "d e"}, {END, ""}}},
        LexCase{"percent_and_equals_end_words",
                "a=b%c=%",
                true,
                {{S, "a"}, {E, ""}, {S, "b"}, {P, ""}, {S, "c"}, {E, ""}, {P, ""}, {END, ""}}},
        LexCase{"carriage_return_is_a_word_character", "VX\r\n", false, {{S, "VX\r"}, {END, ""}}},
        LexCase{
            "other_whitespace_is_a_word_character", "\va\fb", false, {{S, "\va\fb"}, {END, ""}}},
        LexCase{"high_bytes_are_word_characters",
                "\xe9t\xe9 \x80",
                false,
                {{S, "\xe9t\xe9"}, {S, "\x80"}, {END, ""}}},
        LexCase{"byte_ff_ends_the_text_for_good",
                "%mo\xff"
                "del=x",
                false,
                {{P, ""}, {S, "mo"}, {END, ""}}},
        LexCase{"byte_ff_after_blanks", "  \xff%", false, {{END, ""}}},
        LexCase{
            "nul_ends_the_text", std::string("%a\0=b", 5), false, {{P, ""}, {S, "a"}, {END, ""}}},
        LexCase{"empty_line", "", false, {{END, ""}}},
        LexCase{"only_blanks", " \t\n\n", true, {{END, ""}}},
        LexCase{"key_word_lookup_ignores_case_in_running_word",
                "UpdateDescription x",
                false,
                {{HeaderLexer::kUpdateDescription, "UpdateDescription"}, {S, "x"}, {END, ""}}},
        LexCase{"words_that_only_resemble_keys",
                "model1 mode imagerevs headerlength_",
                false,
                {{S, "model1"}, {S, "mode"}, {S, "imagerevs"}, {S, "headerlength_"}, {END, ""}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Each key's lowercase and all-capitals spellings must map to one code, and tokenName of that code
// gives the lowercase key back.
TEST(HeaderLexer, EveryKeyHasItsCodeInAnyCase) {
    const std::vector<std::pair<std::string, int>> keys = {
        {"headerlength", 0x13},      {"imageaddress", 0x19},
        {"imagechecksum", 0x1a},     {"imagerev", 0x11},
        {"imagesize", 0x15},         {"imagetype", 0x17},
        {"maxblocksize", 0x16},      {"model", 0x10},
        {"revsnotsupported", 0x0f},  {"supportedio", 0x14},
        {"updatedescription", 0x0e}, {"updatemethod", 0x18},
        {"utilityrev", 0x12}};
    for (const auto& [key, code] : keys) {
        std::string upper = key;
        // Subtracting 'a' and adding 'A' capitalises correctly only because every key listed is
        // made of lowercase letters alone.
        for (char& ch : upper) ch = static_cast<char>(ch - 'a' + 'A');
        EXPECT_EQ(HeaderLexer::keywordCode(key), code) << key;
        EXPECT_EQ(HeaderLexer::keywordCode(upper), code) << upper;
        EXPECT_STREQ(HeaderLexer::tokenName(code), key.c_str());
        // A word one character short or long is not the key.
        EXPECT_EQ(HeaderLexer::keywordCode(key.substr(0, key.size() - 1)), HeaderLexer::kString);
        EXPECT_EQ(HeaderLexer::keywordCode(key + "s"), HeaderLexer::kString);
    }
    // Empty, unknown and high-byte words all fall back to kString, the code of a plain word.
    EXPECT_EQ(HeaderLexer::keywordCode(""), HeaderLexer::kString);
    EXPECT_EQ(HeaderLexer::keywordCode("zzz"), HeaderLexer::kString);
    EXPECT_EQ(HeaderLexer::keywordCode("\xff\xfe"), HeaderLexer::kString);
}

TEST(HeaderLexer, TokenNamesOfTheNonKeyCodes) {
    EXPECT_STREQ(HeaderLexer::tokenName(0), "STRING");
    EXPECT_STREQ(HeaderLexer::tokenName(2), "LPAREN");
    EXPECT_STREQ(HeaderLexer::tokenName(3), "RPAREN");
    EXPECT_STREQ(HeaderLexer::tokenName(6), "EQ");
    EXPECT_STREQ(HeaderLexer::tokenName(7), "COMMA");
    EXPECT_STREQ(HeaderLexer::tokenName(8), "COLON");
    EXPECT_STREQ(HeaderLexer::tokenName(9), "PERCENT");
    EXPECT_STREQ(HeaderLexer::tokenName(11), "ENDFILE");
    EXPECT_STREQ(HeaderLexer::tokenName(12), "ERROR");
    EXPECT_STREQ(HeaderLexer::tokenName(13), "?");
}

TEST(HeaderLexer, TakesLinesUpTo254Characters) {
    HeaderLexer lexer;
    const std::string longest(254, 'x');
    // 254 characters are accepted, and the whole line comes back as one word.
    ASSERT_TRUE(lexer.setInput(longest));
    EXPECT_EQ(lexer.nextToken(false), HeaderLexer::kString);
    EXPECT_EQ(lexer.tokenText(), longest);
    EXPECT_EQ(lexer.nextToken(false), HeaderLexer::kEndFile);
}

TEST(HeaderLexer, RefusesLongerLinesAndForgetsThePreviousOne) {
    HeaderLexer lexer;
    ASSERT_TRUE(lexer.setInput("%model=VX"));
    EXPECT_EQ(lexer.nextToken(false), HeaderLexer::kPercent);
    // A 255-character line is refused, and the refusal also drops the line set before, so the rest
    // of "%model=VX" is never read.
    EXPECT_FALSE(lexer.setInput("%" + std::string(254, 'x')));
    EXPECT_EQ(lexer.nextToken(false), HeaderLexer::kEndFile);
    EXPECT_EQ(lexer.nextToken(true), HeaderLexer::kEndFile);
    // tokenText is empty after the refusal rather than left over from the percent token.
    EXPECT_EQ(lexer.tokenText(), "");
}

TEST(HeaderLexer, WithoutInputEveryTokenEndsTheFile) {
    HeaderLexer lexer;
    // A lexer that was never given input behaves as if it had an empty line.
    EXPECT_EQ(lexer.nextToken(false), HeaderLexer::kEndFile);
}

TEST(HeaderLexer, LengthIsMeasuredUpToTheFirstNul) {
    HeaderLexer lexer;
    // The string is 303 bytes long, but its length is counted only up to the NUL, which gives 2.
    // So setInput accepts it and only "ab" is read.
    EXPECT_TRUE(lexer.setInput(std::string("ab\0", 3) + std::string(300, 'x')));
    EXPECT_EQ(lexer.nextToken(false), HeaderLexer::kString);
    EXPECT_EQ(lexer.tokenText(), "ab");
}

}  // namespace
}  // namespace kestrova
