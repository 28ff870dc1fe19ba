/*
 * Checks checkCompatibility against a scripted platform for both the tarvik and durnel
 * identifications. It covers the file's model list, its revision bounds, exclusion list and
 * ranges, and the older-version warning. It also checks the /b argument scan and the any-case list
 * lookup. The fixture starts from a file at A.02.00 for two models and a tarvik unit VX2040 at
 * A.01.00, which passes without a box, and each test changes only what it judges. A refusal comes
 * back as false with the reason in the message, and any warning box gets whatever answer the fake
 * was scripted to give.
 */
#include <gtest/gtest.h>

#include "support/ScriptedPlatform.h"
#include "update/Compatibility.h"
#include "update/OutcomeTexts.h"
#include "update/UpdateJob.h"

namespace kestrova {
namespace {

using platform::Answer;

class CompatibilityTest : public ::testing::Test {
  protected:
    CompatibilityTest() : job(fakes.platform()) {
        job.header.models = {"VX2040", "VX2060"};
        job.header.imagerev = "A.02.00";
        job.header.imagetype = "instrumentimage";
        job.header.updatemethod = "tarvik";
        job.tarvikUnit.model = "VX2040";
        job.tarvikUnit.revision = "A.01.00";
    }

    // Wraps the tarvik identification so each test states only the job and the message it expects.
    bool checkTarvik(std::string& message) { return checkCompatibility(job, "tarvik", message); }

    testing::ScriptedPlatform fakes;
    UpdateJob job;
};

TEST_F(CompatibilityTest, ModelIsFoundWithCaseIgnoredAndLoaderPrefixRemoved) {
    // The loader_ prefix is removed and case is ignored, so this unit matches the file's VX2060.
    job.tarvikUnit.model = "loader_vx2060";
    std::string message;
    EXPECT_TRUE(checkTarvik(message));
    EXPECT_EQ(message, "");

    job.tarvikUnit.model = "VX9999";
    EXPECT_FALSE(checkTarvik(message));
    EXPECT_EQ(message, "The firmware file does not support model VX9999.");
    // A refused model shows no box; the reason travels only in the message.
    EXPECT_TRUE(fakes.messageBoxes.shown.empty());
}

TEST_F(CompatibilityTest, UnknownMethodJudgesAnEmptyModel) {
    std::string message;
    EXPECT_FALSE(checkCompatibility(job, "pelvorandrim", message));
    // An unrecognised method judges an empty model, which the file does not list, so the reason
    // names nothing before the full stop.
    EXPECT_EQ(message, "The firmware file does not support model .");
}

struct ExclusionCase {
    const char* name;
    std::string current;
    std::string below;
    std::string above;
    std::vector<std::string> excluded;
    std::vector<std::string> lows;
    std::vector<std::string> highs;
    bool refused;
};

TEST_F(CompatibilityTest, ExcludedRevisionsAreTextualAndBoundsPass) {
    // Bounds are inclusive and compared as text: "A.01" is a prefix of "A.01.00", so it orders
    // before it and falls below the lower bound. Exclusion entries match case-sensitively here, so
    // "a.03.00" passes an "A.03.00" entry.
    const ExclusionCase cases[] = {
        {"equal to lower bound passes", "A.01.00", "A.01.00", "", {}, {}, {}, false},
        {"one code below lower bound", "A.00.99", "A.01.00", "", {}, {}, {}, true},
        {"equal to upper bound passes", "A.05.00", "", "A.05.00", {}, {}, {}, false},
        {"one code above upper bound", "A.05.01", "", "A.05.00", {}, {}, {}, true},
        {"listed revision", "A.03.00", "", "", {"A.02.00", "A.03.00"}, {}, {}, true},
        {"listed revision in other case", "a.03.00", "", "", {"A.03.00"}, {}, {}, false},
        {"range end passes", "A.02.00", "", "", {}, {"A.02.00"}, {"A.04.00"}, false},
        {"other range end passes", "A.04.00", "", "", {}, {"A.02.00"}, {"A.04.00"}, false},
        {"inside range", "A.03.00", "", "", {}, {"A.02.00"}, {"A.04.00"}, true},
        {"range lists of unequal length", "Z", "", "", {}, {}, {"A.04.00"}, true},
        {"prefix orders first", "A.01", "A.01.00", "", {}, {}, {}, true},
        {"high bytes order after ASCII", "\xC1", "", "A", {}, {}, {}, true},
    };
    for (const auto& c : cases) {
        job.header.revsBelow = c.below;
        job.header.revsAbove = c.above;
        job.header.excludedRevs = c.excluded;
        job.header.rangeLows = c.lows;
        job.header.rangeHighs = c.highs;
        job.header.imagerev.assign(1, '\xFF');  // never older than the unit
        job.tarvikUnit.revision = c.current;
        std::string message;
        EXPECT_EQ(checkTarvik(message), !c.refused) << c.name;
        // A passing unit leaves the message empty, and every refusal in the table gives the same
        // incompatible-version text.
        EXPECT_EQ(message, c.refused ? texts::kVersionNotCompatible : "") << c.name;
    }
}

TEST_F(CompatibilityTest, TarvikRevisionLosesItsQuotes) {
    // The quotes around the unit's revision are dropped before the exclusion list is searched.
    job.tarvikUnit.revision = "\"A.03.00\"";
    job.header.excludedRevs = {"A.03.00"};
    std::string message;
    EXPECT_FALSE(checkTarvik(message));
    EXPECT_EQ(message, texts::kVersionNotCompatible);
}

TEST_F(CompatibilityTest, EmptyImageRevisionIsAnInvalidFile) {
    job.header.imagerev.clear();
    std::string message;
    EXPECT_FALSE(checkTarvik(message));
    EXPECT_EQ(message,
              "The Firmware File selected is not valid.  Please select another file and try "
              "again.");
}

TEST_F(CompatibilityTest, OlderFileAsksAndCancelLeavesMessageEmpty) {
    // Textual order: "A.10.00" orders before "A.9.00".
    job.header.imagerev = "A.10.00";
    job.tarvikUnit.revision = "A.9.00";
    const std::string warning =
        "The firmware file version A.10.00 is of an earlier version than the unit's version of "
        "A.9.00.  Press Cancel to abort the upgrade and Ok to continue.";

    // Ok lets the check pass but leaves the warning in the message, while Cancel refuses with an
    // empty message.
    fakes.messageBoxes.script(Answer::Ok);
    std::string message;
    EXPECT_TRUE(checkTarvik(message));
    EXPECT_EQ(message, warning);

    fakes.messageBoxes.script(Answer::Cancel);
    message.clear();
    EXPECT_FALSE(checkTarvik(message));
    EXPECT_EQ(message, "");

    // Each call shows one box; the first, answered Ok, is checked for its caption, buttons and
    // icon.
    ASSERT_EQ(fakes.messageBoxes.shown.size(), 2u);
    const auto& box = fakes.messageBoxes.shown[0].request;
    EXPECT_EQ(box.text, warning);
    EXPECT_EQ(box.caption, "Warning");
    EXPECT_EQ(box.buttons, platform::Buttons::OkCancel);
    EXPECT_EQ(box.icon, platform::Icon::Exclamation);
}

TEST_F(CompatibilityTest, SameRevisionIsNotOlder) {
    job.tarvikUnit.revision = "A.02.00";
    std::string message;
    EXPECT_TRUE(checkTarvik(message));
    EXPECT_TRUE(fakes.messageBoxes.shown.empty());
}

struct DurnelCase {
    const char* name;
    std::string model;
    std::string revision;
    std::string revision2;
    std::string imagetype;
    std::string judgedBy;   // the revision the exclusion test sees
    std::string olderThan;  // the revision the older-version test compares with
};

// The exclusion list holds only judgedBy, so a refusal proves which revision was judged;
// an imagerev just below olderThan proves which one the older-version test used.
TEST_F(CompatibilityTest, DurnelRevisionChoice) {
    const DurnelCase cases[] = {
        {"instrument image by instrument revision", "vx2040", "a.01", "b.01", "instrumentimage",
         "a.01", "a.01"},
        {"update image by update revision", "vx2040", "a.01", "b.01", "updateimage", "b.01",
         "b.01"},
        {"loader without instrument revision", "loader_vx2040", "0.00", "b.01", "instrumentimage",
         "b.01", "b.01"},
        {"loader with instrument revision", "loader_vx2040", "a.01", "b.01", "instrumentimage",
         "a.01", "a.01"},
        {"no update image yet: checks see instrument revision, age test sees 0.00", "vx2040",
         "a.01", "0.00", "updateimage", "a.01", "0.00"},
        {"loader without update image: judged by 0.00", "loader_vx2040", "a.01", "0.00",
         "UpdateImage", "0.00", "0.00"},
    };
    for (const auto& c : cases) {
        job.header.updatemethod = "durnel";
        job.header.imagetype = c.imagetype;
        job.durnelUnit.model = c.model;
        job.durnelUnit.revision = c.revision;
        job.durnelUnit.revision2 = c.revision2;

        job.header.excludedRevs = {c.judgedBy};
        job.header.imagerev = "\xFF";
        std::string message;
        EXPECT_FALSE(checkCompatibility(job, "durnel", message)) << c.name;
        EXPECT_EQ(message, texts::kVersionNotCompatible) << c.name;

        job.header.excludedRevs.clear();
        // Dropping the last character gives a prefix, which orders first: "b.01" becomes "b.0",
        // just older than the unit's revision.
        job.header.imagerev = c.olderThan.substr(0, c.olderThan.size() - 1);
        // The box list is cleared each round so the one box checked is this case's own.
        fakes.messageBoxes.shown.clear();
        fakes.messageBoxes.script(Answer::Cancel);
        message.clear();
        EXPECT_FALSE(checkCompatibility(job, "durnel", message)) << c.name;
        ASSERT_EQ(fakes.messageBoxes.shown.size(), 1u) << c.name;
        EXPECT_NE(
            fakes.messageBoxes.shown[0].request.text.find("unit's version of " + c.olderThan + "."),
            std::string::npos)
            << c.name;
    }
}

// The durnel identification lowers the unit's revisions; a file that writes its revisions in
// capitals is judged by the same letters, not called older than the unit.
TEST_F(CompatibilityTest, DurnelFileRevisionsInCapitalsMeetTheLoweredUnit) {
    job.header.updatemethod = "durnel";
    job.durnelUnit.model = "vx2040";
    job.durnelUnit.revision = "a.01.00";
    job.durnelUnit.revision2 = "a.01.00";
    std::string message;
    // The file's A.02.00 meets the unit's a.01.00 without a box, so case is ignored here; a plain
    // byte order would put capital A before a.
    EXPECT_TRUE(checkCompatibility(job, "durnel", message));
    EXPECT_TRUE(fakes.messageBoxes.shown.empty());

    job.header.excludedRevs = {"A.01.00"};
    // Unlike the tarvik table, an upper-case exclusion entry refuses the lowered unit revision.
    EXPECT_FALSE(checkCompatibility(job, "durnel", message));
    EXPECT_EQ(message, texts::kVersionNotCompatible);

    job.header.excludedRevs.clear();
    job.header.imagerev = "A.00.09";
    fakes.messageBoxes.script(Answer::Ok);
    message.clear();
    EXPECT_TRUE(checkCompatibility(job, "durnel", message));
    // The warning quotes the unit's revision in the lowered form the identification gave.
    EXPECT_EQ(message,
              "The firmware file version A.00.09 is of an earlier version than the unit's version "
              "of a.01.00.  Press Cancel to abort the upgrade and Ok to continue.");
}

// Only a word that is exactly the switch sets the flag: a path that holds "/b" never does.
TEST(BypassFlagTest, OnlyAWholeSlashBWordInAnyCase) {
    // A quoted argument counts as one word, with doubled quotes standing for a quote inside it, so
    // a /b inside quotes never sets the flag; tabs separate words as spaces do.
    const std::pair<const char*, bool> cases[] = {
        {"/b", true},
        {"/B", true},
        {"x.xs /b", true},
        {"/B x", true},
        {"\t/b\t", true},
        {"C:/Kestrova/kestrova.exe /B", true},
        {"", false},
        {"-b", false},
        {"\\b", false},
        {"/bypass", false},
        {"b", false},
        {"/home/bob/fw.xs", false},
        {"/build/x.xs", false},
        {"/srv/backup/fw.xs", false},
        {"/b/fw.xs", false},
        {"fw.xs/b", false},
        {"--file C:/Build/fw.xs", false},
        {"/usr/bin/kestrova /Build/fw.xs", false},
        {"\"/srv/a /b\"", false},       // one quoted argument that holds " /b"
        {"\"x /b y\" /bb", false},      // the same in the middle of one
        {"\"a\"\" /b \"\"c\"", false},  // quotes inside a quoted argument, doubled
    };
    for (const auto& [arguments, expected] : cases) {
        EXPECT_EQ(bypassInArguments(arguments), expected) << arguments;
    }
}

TEST(ContainsAnyCaseTest, WholeEntriesOnly) {
    const std::vector<std::string> models = {"VX2040", "vx2060"};
    EXPECT_TRUE(containsAnyCase(models, "vx2040"));
    EXPECT_TRUE(containsAnyCase(models, "VX2060"));
    EXPECT_FALSE(containsAnyCase(models, "VX204"));
    // An empty list contains nothing, not even the empty string.
    EXPECT_FALSE(containsAnyCase({}, ""));
}

}  // namespace
}  // namespace kestrova
