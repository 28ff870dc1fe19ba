#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The pieces of a VISA I/O trace line, shared by the program's trace (which wraps whatever
// VISA library it loads) and libvantrelvisa's own, so both write one format:
//   TIME DURATION CALL sSESSION [RESOURCE] -> STATUS [DETAIL]
namespace kestrova::proto {

// The data of one VISA read or write as a trace shows it: its size, then the bytes in double
// quotes with C escapes for anything not printable, an IEEE 488.2 definite-length block
// ("#41024...") kept to its header and size, and long text cut after `limit` characters:
//   14 bytes "*idn?\n"
//   4131 bytes ":diag:update:block? 1, #44096<block of 4096 bytes>\n"
std::string traceData(const unsigned char* data, std::size_t size, std::size_t limit = 200);

// A VISA status as a trace shows it: the hexadecimal code and, for the common ones, the name
// ("0xBFFF0015 VI_ERROR_TMO").
std::string traceStatus(std::int32_t status);

// An attribute and its value: by name for the timeout and termination attributes
// ("VI_ATTR_TMO_VALUE = 2000"), otherwise by number ("attribute 0x3FFF0019 = 1").
std::string traceAttribute(std::uint32_t attribute, std::uint64_t value);

// The time of day (UTC) to the microsecond, "16:45:05.569895": a trace covers one run.
std::string traceTimeOfDay();

// The first fields of a line, up to and including the status:
//   "16:45:05.575461 0.002ms viSetAttribute s2 TCPIP0::...::INSTR -> 0x00000000 VI_SUCCESS"
// `resource` may be empty (the resource manager, an unknown handle).
std::string traceLineStart(double milliseconds, const char* call, std::uint32_t session,
                           const std::string& resource, std::int32_t status);

}  // namespace kestrova::proto
