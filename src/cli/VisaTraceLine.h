#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kestrova::cli {

// The data of one VISA read or write as a trace shows it: its size, then the bytes in double
// quotes with C escapes for anything not printable, an IEEE 488.2 definite-length block
// ("#41024...") kept to its header and size, and long text cut after `limit` characters:
//   14 bytes "*idn?\n"
//   4131 bytes ":diag:update:block? 1, #44096<block of 4096 bytes>\n"
std::string traceData(const unsigned char* data, std::size_t size, std::size_t limit = 200);

// A VISA status as a trace shows it: the hexadecimal code and, for the common ones, the name
// ("0xBFFF0015 VI_ERROR_TMO").
std::string traceStatus(std::int32_t status);

}  // namespace kestrova::cli
