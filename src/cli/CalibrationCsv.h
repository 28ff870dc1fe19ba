#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

namespace kestrova::cli {

// The columns of the record a calibration lab files for each update.
inline constexpr const char* kCalibrationCsvHeader =
    "date,station,resource,model,serial,before,after,file,sha256,outcome,operator";

// One update history record as a line of that CSV (RFC 4180, CRLF-free: a field holding a
// comma, a quote or a line break is quoted). A field that a spreadsheet would take for a
// formula (starting with =, +, -, @, a tab or a carriage return; unit texts come from the
// instrument) is quoted and led by an apostrophe, so opening the file runs nothing.
std::string calibrationCsvLine(const nlohmann::json& record);

}  // namespace kestrova::cli
