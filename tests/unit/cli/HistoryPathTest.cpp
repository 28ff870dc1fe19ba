#include <gtest/gtest.h>

#include "EnvironmentGuard.h"
#include "cli/HistoryPath.h"

namespace kestrova::testing {
namespace {

TEST(HistoryPath, FollowsTheXdgStateFolder) {
    const struct {
        std::optional<std::string> stateHome;
        std::string expected;
    } cases[] = {
        {"/var/state", "/var/state/kestrova/history.jsonl"},
        {std::nullopt, "/home/eng/.local/state/kestrova/history.jsonl"},
        {"", "/home/eng/.local/state/kestrova/history.jsonl"},
        // A relative value is not a base folder; writing there would follow the current folder.
        {"state", "/home/eng/.local/state/kestrova/history.jsonl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stateHome.value_or("(unset)"));
        EnvironmentGuard environment;
        environment.set("HOME", "/home/eng");
        environment.set("XDG_STATE_HOME", c.stateHome);
        EXPECT_EQ(cli::historyFilePath(), c.expected);
    }
}

}  // namespace
}  // namespace kestrova::testing
