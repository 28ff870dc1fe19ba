/*
 * Converts between UTF-8 and Windows' UTF-16 and builds paths from UTF-8; elsewhere a path takes
 * the UTF-8 bytes as they are.
 */
#include "platform/WideText.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrova::platform {

#ifdef _WIN32
std::wstring wideFromUtf8(const std::string& text) {
    // An empty input returns early, since a zero length makes the conversion call fail.
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    // The first call, with no output buffer, only measures; passing the size explicitly means no
    // terminator is counted or written.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
    std::wstring wide(static_cast<size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
    return wide;
}

std::string utf8FromWide(const std::wstring& text) {
    if (text.empty()) return {};
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
    return narrow;
}

std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(wideFromUtf8(text));
}

std::string utf8FromPath(const std::filesystem::path& path) {
    return utf8FromWide(path.wstring());
}
#else
std::filesystem::path pathFromUtf8(const std::string& text) {
    // The narrow path keeps the bytes unchanged, so UTF-8 text passes straight through.
    return std::filesystem::path(text);
}

std::string utf8FromPath(const std::filesystem::path& path) {
    return path.string();
}
#endif

}  // namespace kestrova::platform
