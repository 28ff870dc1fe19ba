#include <gtest/gtest.h>

#include <climits>
#include <ostream>
#include <string>
#include <vector>

#include "firmware/FirmwareHeaderReader.h"
#include "support/ScriptedPlatform.h"

namespace kestrova {
namespace {

using platform::Buttons;
using platform::Icon;
using platform::Owner;
using Strings = std::vector<std::string>;

// Directory of the fixture files taken from the macro; fixture paths and the expected fixture
// error texts are both built from it.
const std::string kFixtures = KESTROVA_FIRMWARE_FIXTURES;

// Holds everything one readFirmwareHeader call writes; a default-constructed result starts with an
// empty header and no boxes, unless a test seeds fields first.
struct ReadResult {
    bool accepted = false;
    FirmwareHeader header;
    Strings modelList;
    testing::ScriptedMessageBoxes boxes;
};

// The path is passed apart from the reader because the error text quotes it; memory reads pass
// "memory.xs", which is why kNotValid names that file.
void read(TextReader& file, const std::string& path, ReadResult& result) {
    result.accepted = readFirmwareHeader(file, path, result.header, result.modelList, result.boxes);
}

void readText(const std::string& text, ReadResult& result) {
    TextReader file;
    // ASSERT_TRUE here returns only from this helper, so a failed open is reported and the caller
    // then checks an untouched result.
    ASSERT_TRUE(file.openMemory(text.data(), text.size()));
    read(file, "memory.xs", result);
}

void readFixture(const std::string& name, ReadResult& result) {
    TextReader file;
    ASSERT_TRUE(file.open(kFixtures + "/" + name));
    // The same string is used to open the file and to name it, so fixture messages must contain
    // the full kFixtures path.
    read(file, kFixtures + "/" + name, result);
}

void expectOneError(const ReadResult& result, const std::string& text) {
    // The size is asserted first so that shown[0] is never read from an empty record.
    ASSERT_EQ(result.boxes.shown.size(), 1u);
    const auto& box = result.boxes.shown[0].request;
    EXPECT_EQ(box.text, text);
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.buttons, Buttons::Ok);
    EXPECT_EQ(box.icon, Icon::Exclamation);
    EXPECT_EQ(box.owner, Owner::FileSelectionPage);
}

// ---- line 1 ----

struct FirstLineCase {
    const char* name;
    std::string text;
    bool accepted;
    int headerlength;
    std::string message;  // empty: no message
};
// Lets gtest print the case name rather than the raw struct when a parameter fails.
void PrintTo(const FirstLineCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstLine : public ::testing::TestWithParam<FirstLineCase> {};

TEST_P(FirstLine, DecidesWhetherTheFileIsRead) {
    const FirstLineCase& c = GetParam();
    ReadResult result;
    readText(c.text, result);
    EXPECT_EQ(result.accepted, c.accepted);
    EXPECT_EQ(result.header.headerlength, c.headerlength);
    // An empty expected message means no box may appear at all, not even one with empty text.
    if (c.message.empty()) {
        EXPECT_TRUE(result.boxes.shown.empty());
    } else {
        expectOneError(result, c.message);
    }
}

const std::string kNotValid =
    "The file, \"memory.xs\", is not a valid firmware update file.  Please select another file.";
const std::string kSelectValid = "Please select a valid firmware update file";

// An empty file and a leading Ctrl-Z are both accepted with headerlength 0. The key ignores case
// and allows blanks before % and around =. The value is read as leading digits with an optional
// sign: no digits gives 0, and overflow is held at INT_MAX. In the last two cases the first piece
// is 99 characters. "%headerlength=2" plus 84 spaces fills it exactly, so the key is whole and the
// file is accepted. With 92 leading spaces, only "%header" fits, so the line is invalid.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstLine,
    ::testing::Values(
        FirstLineCase{"empty_file", "", true, 0, ""},
        FirstLineCase{"ctrl_z_at_start", "\x1a%headerlength=3\n", true, 0, ""},
        FirstLineCase{"plain", "%headerlength=3\n", true, 3, ""},
        FirstLineCase{"blanks_before_percent", " \t %HeaderLength = 3\n", true, 3, ""},
        FirstLineCase{"digits_then_text", "%headerlength=12lines\n", true, 12, ""},
        FirstLineCase{"no_digits", "%headerlength=many\n", true, 0, ""},
        FirstLineCase{"sign", "%headerlength=-5\n", true, -5, ""},
        FirstLineCase{"too_large_is_held_to_int_range", "%headerlength=99999999999\n", true,
                      INT_MAX, ""},
        FirstLineCase{"blank_line", "\n%headerlength=3\n", false, 0, kNotValid},
        FirstLineCase{"no_value", "%headerlength=\n", false, 0, kNotValid},
        FirstLineCase{"unknown_key", "%headerlines=3\n", false, 0, kNotValid},
        FirstLineCase{"s_record", "S00A0000412E30322E303096\n", false, 0, kNotValid},
        FirstLineCase{"other_key", "%model=VX2040\n%headerlength=2\n", false, 0, kSelectValid},
        FirstLineCase{"first_line_longer_than_a_piece",
                      "%headerlength=2" + std::string(84, ' ') + "x\n", true, 2, ""},
        FirstLineCase{"key_cut_by_the_piece_end", std::string(92, ' ') + "%headerlength=2\n", false,
                      0, kNotValid}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- lines 2 to N ----

struct BodyCase {
    const char* name;
    std::string text;
    FirmwareHeader expected;  // headerlength included
};
void PrintTo(const BodyCase& c, std::ostream* os) {
    *os << c.name;
}

// Builds an expected header: headerlength is set first, then fill adds the other fields. The
// captureless lambdas convert to the function pointer.
FirmwareHeader with(int headerlength, void (*fill)(FirmwareHeader&)) {
    FirmwareHeader header;
    header.headerlength = headerlength;
    fill(header);
    return header;
}

class HeaderLines : public ::testing::TestWithParam<BodyCase> {};

// Compares each field separately, so a failure names the field that differs.
void expectSameHeader(const FirmwareHeader& actual, const FirmwareHeader& expected) {
    EXPECT_EQ(actual.headerlength, expected.headerlength);
    EXPECT_EQ(actual.models, expected.models);
    EXPECT_EQ(actual.excludedRevs, expected.excludedRevs);
    EXPECT_EQ(actual.rangeLows, expected.rangeLows);
    EXPECT_EQ(actual.rangeHighs, expected.rangeHighs);
    EXPECT_EQ(actual.revsBelow, expected.revsBelow);
    EXPECT_EQ(actual.revsAbove, expected.revsAbove);
    EXPECT_EQ(actual.supportedio, expected.supportedio);
    EXPECT_EQ(actual.imagerev, expected.imagerev);
    EXPECT_EQ(actual.utilityrev, expected.utilityrev);
    EXPECT_EQ(actual.updatedescription, expected.updatedescription);
    EXPECT_EQ(actual.imagechecksum, expected.imagechecksum);
    EXPECT_EQ(actual.imageaddress, expected.imageaddress);
    EXPECT_EQ(actual.updatemethod, expected.updatemethod);
    EXPECT_EQ(actual.imagetype, expected.imagetype);
    EXPECT_EQ(actual.maxblocksize, expected.maxblocksize);
    EXPECT_EQ(actual.imagesize, expected.imagesize);
}

TEST_P(HeaderLines, FillTheHeader) {
    const BodyCase& c = GetParam();
    ReadResult result;
    readText(c.text, result);
    // Every body case must be accepted without a box, and modelList must match header.models, so
    // each model is appended to both.
    EXPECT_TRUE(result.accepted);
    EXPECT_TRUE(result.boxes.shown.empty());
    expectSameHeader(result.header, c.expected);
    EXPECT_EQ(result.modelList, c.expected.models);
}

const std::string k98 = std::string(88, 'd');  // "%imagerev=" + k98 is 98 characters

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderLines,
    ::testing::Values(
        BodyCase{"every_text_field",
                 "%headerlength=13\n%supportedio=GPIB,Lan\n%imagerev=A.02.00\n"
                 "%utilityrev=b.01.09\n%updatedescription=New firmware\n%imagechecksum=1A2B\n"
                 "%imageaddress=00100000\n%updatemethod=Tarvik\n%imagetype=InstrumentImage\n"
                 "%maxblocksize=4096\n%imagesize=8192\n%model=vx2040\n%revsnotsupported=x\n",
                 with(13,
                      [](FirmwareHeader& h) {
                          // supportedio is stored in lower case, while the other text fields keep
                          // their case.
                          h.supportedio = "gpib,lan";
                          h.imagerev = "A.02.00";
                          h.utilityrev = "b.01.09";
                          h.updatedescription = "New firmware";
                          h.imagechecksum = "1A2B";
                          h.imageaddress = "00100000";
                          h.updatemethod = "Tarvik";
                          h.imagetype = "InstrumentImage";
                          h.maxblocksize = "4096";
                          h.imagesize = "8192";
                          h.models = {"vx2040"};
                          // A plain revsnotsupported entry with no < > or dash goes to
                          // excludedRevs.
                          h.excludedRevs = {"x"};
                      })},
        BodyCase{"headerlength_1_reads_nothing_more", "%headerlength=1\n%model=VX2040\n",
                 with(1, [](FirmwareHeader&) {})},
        BodyCase{"headerlength_0_reads_nothing_more", "%headerlength=0\n%model=VX2040\n",
                 with(0, [](FirmwareHeader&) {})},
        BodyCase{"line_after_the_header_is_image", "%headerlength=2\n%model=A\n%model=B\n",
                 with(2, [](FirmwareHeader& h) { h.models = {"A"}; })},
        BodyCase{"headerlength_beyond_the_end", "%headerlength=50\n%model=A\n%model=B",
                 with(50,
                      [](FirmwareHeader& h) {
                          h.models = {"A", "B"};
                      })},
        BodyCase{"skipped_lines_count",
                 "%headerlength=5\n; comment\n\n %model=blank-before-percent\n%model=A\n"
                 "%model=B\n",
                 with(5, [](FirmwareHeader& h) { h.models = {"A"}; })},
        BodyCase{"models_in_file_order_and_case_kept",
                 "%headerlength=3\n%model=VX2060\n%MODEL=vx2040\n",
                 with(3,
                      [](FirmwareHeader& h) {
                          // Model values keep their case and their file order, even though the key
                          // itself ignores case.
                          h.models = {"VX2060", "vx2040"};
                      })},
        BodyCase{"model_whose_value_is_a_key_is_skipped",
                 "%headerlength=4\n%model=model\n%model=ImageRev\n%model=VX\n",
                 with(4, [](FirmwareHeader& h) { h.models = {"VX"}; })},
        BodyCase{"last_line_of_a_key_wins_and_empty_value_is_skipped",
                 "%headerlength=4\n%imagerev=A.01\n%imagerev=A.02\n%imagerev=\n",
                 with(4, [](FirmwareHeader& h) { h.imagerev = "A.02"; })},
        BodyCase{"description_keeps_spaces_imagerev_first_word",
                 "%headerlength=3\n%updatedescription=Fix  the  thing  \n"
                 "%imagerev=Fix  the  thing  \n",
                 with(3,
                      [](FirmwareHeader& h) {
                          h.updatedescription = "Fix  the  thing  ";
                          // imagerev keeps only the first blank-separated word, while
                          // updatedescription keeps the value with all its spaces.
                          h.imagerev = "Fix";
                      })},
        BodyCase{"headerlength_on_a_later_line_is_ignored",
                 "%headerlength=3\n%headerlength=1\n%model=A\n",
                 with(3, [](FirmwareHeader& h) { h.models = {"A"}; })},
        BodyCase{"unknown_key_and_broken_lines_are_skipped",
                 "%headerlength=5\n%colour=red\n%model VX\n%model=\xff\n%model=A\n",
                 with(5, [](FirmwareHeader& h) { h.models = {"A"}; })},
        BodyCase{"revsnotsupported_five_entries_and_a_second_line",
                 "%headerlength=3\n%revsnotsupported=<A.01.00,A.01.05-A.01.09,A.01.20,,>B.00.00\n"
                 "%revsnotsupported=<A.00.50,A.02.00-A.02.03,A.03.00,>B.01.00\n",
                 with(3,
                      [](FirmwareHeader& h) {
                          // revsBelow and revsAbove take the value from the last line that sets
                          // them. Ranges and plain revisions add up across lines, and empty
                          // entries between commas add nothing.
                          h.revsBelow = "A.00.50";
                          h.revsAbove = "B.01.00";
                          h.rangeLows = {"A.01.05", "A.02.00"};
                          h.rangeHighs = {"A.01.09", "A.02.03"};
                          h.excludedRevs = {"A.01.20", "A.03.00"};
                      })},
        BodyCase{"line_of_98_characters_is_one_piece",
                 "%headerlength=3\n%imagerev=" + k98 + "\n%model=A\n",
                 with(3,
                      [](FirmwareHeader& h) {
                          h.imagerev = k98;
                          h.models = {"A"};
                      })},
        BodyCase{"line_of_99_characters_is_two_pieces",
                 "%headerlength=3\n%imagerev=" + k98 + "d\n%model=A\n",
                 with(3, [](FirmwareHeader& h) { h.imagerev = k98 + "d"; })},
        BodyCase{"second_piece_of_a_long_line_is_a_line_of_its_own",
                 "%headerlength=3\n" + std::string(99, ';') + "%model=A\n",
                 with(3, [](FirmwareHeader& h) { h.models = {"A"}; })}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderReader, AddsToWhatTheHeaderAlreadyHolds) {
    // The job reset empties the header before a new file is read; the reader only adds.
    ReadResult result;
    // The seeded "OLD" entries stay first, which shows the reader appends to both lists.
    result.header.models = {"OLD"};
    result.modelList = {"OLD"};
    readText("%headerlength=2\n%model=NEW\n", result);
    EXPECT_EQ(result.header.models, (Strings{"OLD", "NEW"}));
    EXPECT_EQ(result.modelList, (Strings{"OLD", "NEW"}));
}

// ---- skipping the header ----

struct SkipCase {
    const char* name;
    std::vector<std::string> lines;  // header lines 2 to N, each with its line end
    int pieces;                      // N - 1: how many pieces of at most 99 characters they are
};

// Whatever the header lines hold, the skip stops exactly where the reader's count of them
// ends: the reader still sees the last key line, and what follows the skip is the image.
TEST(SkipHeaderLines, TakesThePiecesTheReaderCounted) {
    // Text after the header; the skip must leave it byte for byte.
    const std::string image = "S0030000FC\nS70500000000FA\n";
    const SkipCase cases[] = {
        {"short lines", {"#c\n", "\n"}, 2},
        {"98 characters and LF: one piece", {std::string(98, 'x') + "\n"}, 1},
        {"99 characters and LF: two pieces", {std::string(99, 'x') + "\n"}, 2},
        {"250 characters and LF: three pieces", {std::string(250, 'x') + "\n"}, 3},
        {"description line of 80 characters",
         {"%updatedescription=" + std::string(60, 'd') + "\n"},
         1},
        {"CR LF reads as LF", {std::string(98, 'x') + "\r\n"}, 1},
    };
    for (const SkipCase& c : cases) {
        SCOPED_TRACE(c.name);
        const int headerLines = c.pieces + 2;  // line 1, these lines, the last key line
        std::string text = "%headerlength=" + std::to_string(headerLines) + "\n";
        for (const std::string& line : c.lines) text += line;
        // The last key line is line N, so reading imagetype "last" proves the reader counted the
        // same number of pieces the skip is given.
        text += "%imagetype=last\n" + image;

        ReadResult result;
        readText(text, result);
        ASSERT_TRUE(result.accepted);
        EXPECT_EQ(result.header.imagetype, "last");

        TextReader file;
        ASSERT_TRUE(file.openMemory(text.data(), text.size()));
        skipHeaderLines(file, headerLines);
        std::string rest;
        // The remaining characters are collected until kEnd, then compared with the image text.
        for (int ch = file.get(); ch != TextReader::kEnd; ch = file.get()) {
            rest.push_back(static_cast<char>(ch));
        }
        EXPECT_EQ(rest, image);
    }
}

// ---- addUnsupportedRevision ----

TEST(AddUnsupportedRevision, FilesEachKindOfEntry) {
    FirmwareHeader h;
    // An entry starting with < sets revsBelow, > sets revsAbove, one with a dash becomes a low and
    // high range pair, and any other entry becomes a plain excluded revision. An empty entry
    // changes nothing.
    addUnsupportedRevision(h, "<A.01");
    addUnsupportedRevision(h, ">B.01");
    addUnsupportedRevision(h, "A.05-A.07");
    addUnsupportedRevision(h, "A.06");
    addUnsupportedRevision(h, "");
    EXPECT_EQ(h.revsBelow, "A.01");
    EXPECT_EQ(h.revsAbove, "B.01");
    EXPECT_EQ(h.rangeLows, Strings{"A.05"});
    EXPECT_EQ(h.rangeHighs, Strings{"A.07"});
    EXPECT_EQ(h.excludedRevs, Strings{"A.06"});
}

TEST(AddUnsupportedRevision, FirstRuleThatAppliesWins) {
    FirmwareHeader h;
    addUnsupportedRevision(h, "A-<B");   // "<" anywhere: the entry minus its first character
    addUnsupportedRevision(h, ">A-B");   // ">" before the range rule
    addUnsupportedRevision(h, "A-B-C");  // split at the first dash
    addUnsupportedRevision(h, "-");      // empty ends
    // "A-<B" contains <, so the whole entry minus its first character is stored, giving "-<B".
    EXPECT_EQ(h.revsBelow, "-<B");
    EXPECT_EQ(h.revsAbove, "A-B");
    // "-" splits into an empty low and an empty high, which are still stored as a pair.
    EXPECT_EQ(h.rangeLows, (Strings{"A", ""}));
    EXPECT_EQ(h.rangeHighs, (Strings{"B-C", ""}));
    EXPECT_TRUE(h.excludedRevs.empty());
}

// ---- fixture files ----

TEST(HeaderFixtures, ByteOrderMarkMakesLineOneInvalid) {
    ReadResult result;
    readFixture("header-bom.xs", result);
    EXPECT_FALSE(result.accepted);
    expectOneError(result, "The file, \"" + kFixtures +
                               "/header-bom.xs\", is not a valid firmware update file.  Please "
                               "select another file.");
    EXPECT_EQ(result.header.headerlength, 0);
}

TEST(HeaderFixtures, FirstLineWithAnotherKey) {
    ReadResult result;
    readFixture("header-first-line-other-key.xs", result);
    EXPECT_FALSE(result.accepted);
    expectOneError(result, kSelectValid);
}

TEST(HeaderFixtures, CrLfReadsAsLf) {
    ReadResult result;
    readFixture("header-crlf.xs", result);
    EXPECT_TRUE(result.accepted);
    // Line ends of CR LF give the same header as LF, and no CR remains in any value.
    EXPECT_EQ(result.header.headerlength, 9);
    EXPECT_EQ(result.header.models, (Strings{"VX2040", "VX2060"}));
    EXPECT_EQ(result.header.imagetype, "instrumentimage");
    EXPECT_EQ(result.header.updatedescription,
              "Vantrel VX2040/VX2060 firmware A.02.00 (durnel, instrumentimage)");
}

TEST(HeaderFixtures, CtrlZEndsTheFile) {
    ReadResult result;
    readFixture("header-ctrl-z.xs", result);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.header.models, Strings{"VX2040"});
    // Reading stops at the Ctrl-Z, so no imagerev value is filled.
    EXPECT_EQ(result.header.imagerev, "");
}

TEST(HeaderFixtures, ByteFfEndsTheLinesText) {
    ReadResult result;
    readFixture("header-byte-ff.xs", result);
    EXPECT_TRUE(result.accepted);
    // The 0xFF byte cuts the second model's value to "VX20".
    EXPECT_EQ(result.header.models, (Strings{"VX2040", "VX20"}));
    EXPECT_EQ(result.header.imagerev, "");  // the value would start after the 0xFF
}

TEST(HeaderFixtures, BlankBeforePercentSkipsTheLine) {
    ReadResult result;
    readFixture("header-blank-before-percent.xs", result);
    EXPECT_TRUE(result.accepted);
    EXPECT_EQ(result.header.models, Strings{"VX2040"});
}

TEST(HeaderFixtures, LongLineCountsTwiceAndPushesTheLastKeyOut) {
    ReadResult result;
    readFixture("header-long-line.xs", result);
    EXPECT_TRUE(result.accepted);
    // "%updatedescription=" is 19 characters; with the 80-character value and the line end that
    // makes 100, so the line takes two pieces. The last key line then falls past headerlength, and
    // imagetype stays empty.
    EXPECT_EQ(result.header.updatedescription.size(), 80u);
    EXPECT_EQ(result.header.updatemethod, "durnel");
    EXPECT_EQ(result.header.imagetype, "");
}

TEST(HeaderFixtures, EmptyFileIsReadWithNothingFilled) {
    ReadResult result;
    readFixture("empty.xs", result);
    EXPECT_TRUE(result.accepted);
    EXPECT_TRUE(result.boxes.shown.empty());
    // An empty file passes without a box and leaves every field at its default.
    expectSameHeader(result.header, FirmwareHeader{});
}

}  // namespace
}  // namespace kestrova
