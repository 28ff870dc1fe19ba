#pragma once

#include <cstddef>
#include <cstdint>

#include "formatted/FormatArgs.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa::formatted {

// Where formatted bytes go: the session's write buffer, or a caller's string.
class OutputSink {
  public:
    virtual ~OutputSink() = default;
    virtual ViStatus put(const uint8_t* data, size_t size) = 0;
    // The format asked for the END indicator after the bytes put so far (a line feed of the
    // format string, or the end of an indefinite-length block).
    virtual ViStatus endMessage() = 0;
};

// Formats `args` by `format` with the C conversions and VISA's own:
//   %b  IEEE 488.2 definite-length block: "#" digits count data
//   %B  indefinite-length block: "#0" data LF, then END
//   %y  the binary data alone
// For all three the element count is the field width (or '*': an int argument) or the array
// size, and the next argument points to the elements; the size modifier gives their width
// (none: bytes, h 16, l 32, ll 64 bits, z float, Z double) and "!ol" writes them
// little-endian instead of big-endian. "%,Nd" (or "%,*d" with an int count before the
// pointer) writes an array of numbers separated by commas. A line feed of the format string,
// typed or as "\n", sends END after it.
// Field width and precision of the text and number conversions are at most
// kMaxFieldWidth, in the format or from an argument; more is VI_ERROR_INV_FMT before anything
// is formatted for that directive, so no conversion makes a buffer larger than about that.
// Returns VI_ERROR_INV_FMT or VI_ERROR_NSUP_FMT for a bad format, VI_ERROR_INV_PARAMETER
// for a null string or data pointer, or the sink's failure; what was put before stays put.
inline constexpr long kMaxFieldWidth = 65535;
ViStatus formatOutput(const char* format, FormatArgs& args, OutputSink& sink);

}  // namespace vantrelvisa::formatted
