#pragma once

#include <string>

namespace kestrova::cli {

// Checks a VISA resource name (GPIB, TCPIP, USB, ASRL) or alias before anything is opened,
// so that a name the library could never parse fails at once instead of after the
// connection's retries. True for a well-formed name and for anything shaped like an alias
// (no "::"); false with `error` naming the part that is wrong, e.g.
// `the HiSLIP port "abc" in "TCPIP0::host::hislip0,abc::INSTR" is not a number 1 to 65535`.
bool checkResourceName(const std::string& name, std::string& error);

}  // namespace kestrova::cli
