#include "history/HistoryPath.h"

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
#include <cwctype>

namespace kestrova::history {

#ifdef _WIN32
namespace {

bool isSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// A drive and its root folder (C:\...) or a network share (\\server\share\...). C:folder and
// \folder depend on the current drive and folder.
bool isAbsolute(const std::wstring& path) {
    const bool drive =
        path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && isSeparator(path[2]);
    const bool share = path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]);
    return drive || share;
}

// The variable first, as the XDG rule does on Linux: it is what a user (or a test) sets to
// move the file, and a relative value would follow the current folder.
std::wstring localAppData() {
    if (const wchar_t* variable = _wgetenv(L"LOCALAPPDATA"); variable && isAbsolute(variable)) {
        return variable;
    }
    PWSTR folder = nullptr;
    std::wstring known;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder) == S_OK)
        known = folder;
    CoTaskMemFree(folder);
    return known;
}

}  // namespace

std::string historyFilePath() {
    const std::wstring folder = localAppData();
    if (folder.empty()) return {};
    return platform::utf8FromWide(folder) + "\\kestrova\\history.jsonl";
}
#else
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
#endif

}  // namespace kestrova::history
