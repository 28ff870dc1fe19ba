#pragma once

#include <filesystem>
#include <string>

namespace kestrova::platform {

#ifdef _WIN32
// UTF-8 to and from the UTF-16 of Windows' wide API; invalid sequences become U+FFFD.
std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);
#endif

// A path from UTF-8 text, and back, whatever the system's narrow code page.
std::filesystem::path pathFromUtf8(const std::string& text);
std::string utf8FromPath(const std::filesystem::path& path);

}  // namespace kestrova::platform
