/*
 * Opens a file by handing the UTF-8 path unchanged to fopen.
 */
#include "platform/FileOpen.h"

namespace kestrova::platform {

std::FILE* openFile(const std::string& utf8Path, const char* mode) {
    return std::fopen(utf8Path.c_str(), mode);
}

}  // namespace kestrova::platform
