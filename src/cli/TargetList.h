#pragma once

#include <string>
#include <vector>

#include "cli/TargetOptions.h"

namespace kestrova::cli {

// Reads a target list (path, or "-" for standard input): one target a line, blank lines and
// lines starting with '#' skipped, spaces around a target dropped. False with error set when
// the list cannot be read or is implausibly large.
bool readTargetList(const std::string& path, std::vector<std::string>& lines, std::string& error);

// One line of a target list as single-target options: GPIBn::ADDR[::INSTR] becomes --gpib,
// TCPIPn::REST::INSTR becomes --lan REST (so TCPIP0::host::hislip0::INSTR is --lan
// host::hislip0), and anything else (a USB or socket resource name, an alias) is passed whole
// as --usb, which opens it by that name. False with error set for a line that cannot be a
// target.
bool parseTargetLine(const std::string& line, FleetTarget& target, std::string& error);

}  // namespace kestrova::cli
