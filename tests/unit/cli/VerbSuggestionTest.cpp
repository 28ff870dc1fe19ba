/*
 * Checks nearestVerb against seven verbs. Misspellings with a dropped, swapped or extra letter, a
 * wrong case, or a short prefix such as insp or inf find their verb. An unrelated word, an empty
 * word or a very long one yields an empty string.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/VerbSuggestion.h"

namespace kestrova::cli {
namespace {

TEST(VerbSuggestion, ATypingSlipFindsTheVerbAndAnUnrelatedWordFindsNone) {
    const std::vector<std::string> verbs = {"inspect", "identify", "update", "check",
                                            "history", "discover", "info"};
    const struct {
        const char* word;
        const char* nearest;
    } cases[] = {
        {"updte", "update"},
        {"udpate", "update"},
        {"UPDATE", "update"},
        {"inspct", "inspect"},
        {"insepct", "inspect"},
        {"indentify", "identify"},
        {"chek", "check"},
        {"histroy", "history"},
        {"discovr", "discover"},
        {"updates", "update"},
        {"insp", "inspect"},
        {"inf", "info"},
        {"xyzzy", ""},
        {"flash", ""},
        {"", ""},
        {"a-very-long-word-that-is-no-verb-at-all", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(nearestVerb(c.word, verbs), c.nearest);
    }
}

}  // namespace
}  // namespace kestrova::cli
