/*
 * Works out the path of the update history file. On Windows it starts from the local application
 * data folder; elsewhere it starts from XDG_STATE_HOME or a home folder. An empty string means no
 * base folder could be found.
 */
#include "cli/HistoryPath.h"

#ifdef _WIN32
#include <windows.h>
// windows.h first: shlobj.h needs its types.
#include <shlobj.h>

#include "platform/WideText.h"
#else
#include <pwd.h>
#include <unistd.h>
#endif

#include <cstdlib>

namespace kestrova::cli {

#ifdef _WIN32
std::string historyFilePath() {
    PWSTR folder = nullptr;
    std::string path;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK)
        path = platform::utf8FromWide(folder) + "\\kestrova\\history.jsonl";
    // The folder text is freed whether or not the lookup succeeded, which is why it starts as
    // null.
    CoTaskMemFree(folder);
    return path;
}
#else
namespace {

std::string homeFolder() {
    // HOME is taken only when it is absolute; otherwise the password entry of the real user id
    // supplies the home folder.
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
        // With no home folder there is no path, and the caller gets an empty string.
        if (home.empty()) return {};
        state = home + "/.local/state";
    }
    return state + "/kestrova/history.jsonl";
}
#endif

}  // namespace kestrova::cli
