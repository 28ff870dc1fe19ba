/*
 * Checks that calibrationCsvLine turns one update record, given as JSON, into one CSV row under
 * the eleven columns of kCalibrationCsvHeader. Each test starts from a fresh record() and edits
 * it. One test covers quoting of model texts that hold a comma, a quote, a line break or a formula
 * prefix. Another covers the row that null, erased or wholly missing fields still produce, and how
 * success and interrupted choose the outcome word.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "cli/CalibrationCsv.h"

namespace kestrova::cli {
namespace {

// Parses a new object on each call, so edits made by one test never reach another.
nlohmann::json record() {
    return nlohmann::json::parse(R"({
        "startTime": "2026-12-13T10:00:00Z", "station": "bench-3", "operator": "mkoch",
        "target": {"interfaceName": "TCPIP0", "address": "10.0.0.5::hislip0"},
        "unitBefore": {"manufacturer": "Vantrel Technologies", "model": "VX2040",
                       "serial": "SN 12", "revision": "A.01.00", "revision2": ""},
        "revisionAfter": "A.02.00", "filePath": "/fw/vx2040.xs", "sha256": "ab12",
        "success": true, "interrupted": false})");
}

TEST(CalibrationCsv, OneLineOfTheLabsColumnsPerUpdate) {
    EXPECT_EQ(std::string(kCalibrationCsvHeader),
              "date,station,resource,model,serial,before,after,file,sha256,outcome,operator");
    EXPECT_EQ(calibrationCsvLine(record()),
              "2026-12-13T10:00:00Z,bench-3,TCPIP0::10.0.0.5::hislip0::INSTR,VX2040,SN 12,"
              "A.01.00,A.02.00,/fw/vx2040.xs,ab12,updated,mkoch");
}

// Unit texts come from the instrument and file names from the user: a comma, a quote or a
// line break must not shift or split the columns, and nothing may become a formula.
TEST(CalibrationCsv, FieldsThatCouldBreakTheColumnsOrRunAsFormulasAreQuoted) {
    const struct {
        const char* name;
        const char* model;
        const char* expected;
    } cases[] = {
        {"comma", "VX2040,B", "\"VX2040,B\""},
        {"quote", "VX\"2040", "\"VX\"\"2040\""},
        {"line break", "VX\n2040", "\"VX\n2040\""},
        {"formula", "=HYPERLINK(\"x\")", "\"'=HYPERLINK(\"\"x\"\")\""},
        {"plus", "+1", "\"'+1\""},
        {"at", "@SUM(A1)", "\"'@SUM(A1)\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        nlohmann::json r = record();
        r["unitBefore"]["model"] = c.model;
        const std::string line = calibrationCsvLine(r);
        // The model is searched for together with the columns on either side, so a split or
        // shifted column fails the match. Inner quotes are doubled, and a leading =, + or @ gets
        // an apostrophe inside the quotes: +1 becomes "'+1".
        EXPECT_NE(line.find("::INSTR," + std::string(c.expected) + ",SN 12,"), std::string::npos)
            << line;
    }
}

TEST(CalibrationCsv, ARecordWithoutUnitOrNewFieldsKeepsItsColumns) {
    nlohmann::json r = record();
    r["unitBefore"] = nullptr;
    r["revisionAfter"] = nullptr;
    r.erase("station");
    r.erase("operator");
    r["success"] = false;
    r["target"] = {{"interfaceName", "USB0"}, {"address", "TCPIP0::h::5025::SOCKET"}};
    // The address TCPIP0::h::5025::SOCKET stands as the resource with no USB0 in front and no
    // ::INSTR after it. Null and erased fields leave their columns empty, and success false reads
    // "not updated".
    EXPECT_EQ(calibrationCsvLine(r),
              "2026-12-13T10:00:00Z,,TCPIP0::h::5025::SOCKET,,,,,/fw/vx2040.xs,ab12,not updated,");
    r["interrupted"] = true;
    // Interrupted takes precedence over "not updated" even though success is still false.
    EXPECT_NE(calibrationCsvLine(r).find(",interrupted,"), std::string::npos);
    // Even an empty JSON value yields eleven columns, ten commas, with the outcome "not updated".
    EXPECT_EQ(calibrationCsvLine(nlohmann::json()), ",,,,,,,,,not updated,");
}

}  // namespace
}  // namespace kestrova::cli
