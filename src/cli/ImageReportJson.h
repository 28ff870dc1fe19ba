#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

#include "firmware/ImageCheck.h"

namespace kestrova::cli {

// The report of the image check with the file's SHA-256: records by type, data bytes,
// address ranges (hexadecimal text, as imageaddress is written), the S0 text, the first
// fault with its line, and the warnings.
nlohmann::json imageReportToJson(const ImageReport& report, const std::string& sha256);

// The same as lines of "name: value", aligned like the header fields; the ranges line names
// the first eight ranges and counts the rest.
void printImageReport(std::ostream& out, const ImageReport& report, const std::string& sha256);

// Each warning of the image check as a line "kestrova-cli: warning: TEXT", for commands
// that go on with an image that passed.
void printImageWarnings(std::ostream& out, const ImageReport& report);

}  // namespace kestrova::cli
