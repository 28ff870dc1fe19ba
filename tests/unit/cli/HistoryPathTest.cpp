/*
 * Checks where history::historyFilePath puts the history file, setting environment variables
 * through EnvironmentGuard, which restores them when it goes out of scope. On Windows the path
 * follows LOCALAPPDATA when it has a drive root or is a UNC path, and otherwise falls back to the
 * shell's own folder. Elsewhere it follows XDG_STATE_HOME when absolute, and otherwise
 * HOME/.local/state. Either way kestrova/history.jsonl is appended.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "EnvironmentGuard.h"
#include "history/HistoryPath.h"

namespace kestrova::testing {
namespace {

#ifdef _WIN32
TEST(HistoryPath, FollowsLocalAppData) {
    const std::string suffix = "\\kestrova\\history.jsonl";
    std::string shellFolderPath;
    {
        // The inner scope puts LOCALAPPDATA back before the cases run, so the fallback path is
        // read once with the variable removed.
        EnvironmentGuard environment;
        environment.set("LOCALAPPDATA", std::nullopt);
        shellFolderPath = history::historyFilePath();
    }
    // Without the variable the shell's own folder is used.
    ASSERT_GT(shellFolderPath.size(), suffix.size());
    EXPECT_EQ(shellFolderPath.substr(shellFolderPath.size() - suffix.size()), suffix);
    // The fallback must itself be absolute, since the relative cases below expect exactly this
    // path.
    EXPECT_TRUE(std::filesystem::path(shellFolderPath).is_absolute()) << shellFolderPath;

    const struct {
        std::optional<std::string> localAppData;
        std::string expected;
    } cases[] = {
        {"C:\\Users\\eng\\AppData\\Local", "C:\\Users\\eng\\AppData\\Local" + suffix},
        {"\\\\server\\profiles\\eng", "\\\\server\\profiles\\eng" + suffix},
        // A relative value would follow the current folder.
        {"state", shellFolderPath},
        {"\\no-drive", shellFolderPath},
        {"C:no-root", shellFolderPath},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.localAppData.value_or("(unset)"));
        EnvironmentGuard environment;
        environment.set("LOCALAPPDATA", c.localAppData);
        EXPECT_EQ(history::historyFilePath(), c.expected);
    }
}
#else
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
        // HOME is fixed so that the fallback path is known in advance.
        environment.set("HOME", "/home/eng");
        environment.set("XDG_STATE_HOME", c.stateHome);
        EXPECT_EQ(history::historyFilePath(), c.expected);
    }
}
#endif

}  // namespace
}  // namespace kestrova::testing
