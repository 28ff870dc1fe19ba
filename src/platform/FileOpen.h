#pragma once

#include <cstdio>
#include <string>

namespace kestrova::platform {

// std::fopen for a path in UTF-8, whatever the system's narrow code page. On Windows the
// file is opened through the wide API, and a path too long for the classic 260-character
// limit is opened in its extended form ("\\?\C:\..."), so names in any language and deep
// folders open as they do on Linux. nullptr when the file cannot be opened.
std::FILE* openFile(const std::string& utf8Path, const char* mode);

#ifdef _WIN32
// The wide path the Windows API is given for a UTF-8 path: unchanged below the classic
// limit, else made absolute and extended ("\\?\C:\...", "\\?\UNC\server\share\...").
std::wstring systemPathFromUtf8(const std::string& utf8Path);
#endif

}  // namespace kestrova::platform
