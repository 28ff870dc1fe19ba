#pragma once

#include <string>

namespace kestrova {

// The SHA-256 of a file's bytes as 64 lower-case hexadecimal digits, read in pieces so that
// memory stays flat for any size. False (digest left empty) when the file cannot be read.
bool fileSha256Hex(const std::string& path, std::string& digest);

// True when text is 64 hexadecimal digits in either letter case.
bool isSha256Hex(const std::string& text);

}  // namespace kestrova
