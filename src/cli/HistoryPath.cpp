#include "cli/HistoryPath.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace kestrova::cli {
namespace {

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return home;
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_dir) return entry->pw_dir;
    return {};
}

}  // namespace

std::string historyFilePath() {
    std::string state;
    if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg && xdg[0] == '/') {
        state = xdg;
    } else {
        const std::string home = homeFolder();
        if (home.empty()) return {};
        state = home + "/.local/state";
    }
    return state + "/kestrova/history.jsonl";
}

}  // namespace kestrova::cli
