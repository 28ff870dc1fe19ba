#include <windows.h>

#include "platform/FileOpen.h"
#include "platform/WideText.h"

namespace kestrova::platform {
namespace {

// Paths from this length on may meet the classic limit once the system adds to them (a
// folder's path must leave room for an 8.3 name).
constexpr std::size_t kClassicLimit = MAX_PATH - 12;

bool isExtended(const std::wstring& path) {
    return path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\\\.\\", 0) == 0;
}

}  // namespace

std::wstring systemPathFromUtf8(const std::string& utf8Path) {
    std::wstring path = wideFromUtf8(utf8Path);
    if (path.size() < kClassicLimit || isExtended(path)) return path;
    // The extended form takes no "." or ".." and no forward slashes: the full path first.
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) return path;
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) return path;
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

std::FILE* openFile(const std::string& utf8Path, const char* mode) {
    return _wfopen(systemPathFromUtf8(utf8Path).c_str(), wideFromUtf8(mode).c_str());
}

}  // namespace kestrova::platform
