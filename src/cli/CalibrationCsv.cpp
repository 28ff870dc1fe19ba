/*
 * Turns one update-history JSON record into one CSV line whose eleven columns follow
 * kCalibrationCsvHeader. Fields are read tolerantly: a missing, non-string or non-object value
 * becomes an empty field, and a flag that is not a real boolean counts as false. Every field
 * passes through csvField for quoting, and the resource column is rebuilt from the target's
 * interface name and address.
 */
#include "cli/CalibrationCsv.h"

namespace kestrova::cli {
namespace {

std::string text(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return {};
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : "";
}

// True only for a present boolean true. A string "true" or the number 1 counts as false.
bool flag(const nlohmann::json& record, const char* name) {
    const auto found = record.find(name);
    return found != record.end() && found->is_boolean() && found->get<bool>();
}

// Examples: "a,b" becomes "\"a,b\"", and say "hi" becomes "\"say \"\"hi\"\"\"" with inner quotes
// doubled. "=SUM(A1)" or "-3" become "\"'=SUM(A1)\"" and "\"'-3\"": quoted, with an apostrophe
// prepended.
std::string csvField(const std::string& value) {
    const bool formula =
        !value.empty() && std::string("=+-@\t\r").find(value[0]) != std::string::npos;
    if (!formula && value.find_first_of(",\"\r\n") == std::string::npos) return value;
    std::string out = formula ? "\"'" : "\"";
    for (const char c : value) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// The resource name the update opened: GPIB and LAN instruments by interface and address,
// anything else by the whole name held in the address.
std::string resourceName(const nlohmann::json& target) {
    const std::string interfaceName = text(target, "interfaceName");
    const std::string address = text(target, "address");
    // rfind(prefix, 0) == 0 is a prefix test. For example, interface "GPIB0" with address "12"
    // gives "GPIB0::12::INSTR", while any other interface returns the address unchanged.
    const bool byInterface =
        interfaceName.rfind("GPIB", 0) == 0 || interfaceName.rfind("TCPIP", 0) == 0;
    return byInterface ? interfaceName + "::" + address + "::INSTR" : address;
}

}  // namespace

std::string calibrationCsvLine(const nlohmann::json& record) {
    // A missing "unitBefore" or "target" becomes a null JSON, which text() turns into empty
    // fields.
    const nlohmann::json unit = record.is_object() && record.contains("unitBefore")
                                    ? record["unitBefore"]
                                    : nlohmann::json();
    const nlohmann::json target =
        record.is_object() && record.contains("target") ? record["target"] : nlohmann::json();
    std::string before = text(unit, "revision");
    // The second revision joins with a slash, so "1.2" and "B" become "1.2/B". An empty second
    // revision adds nothing.
    if (!text(unit, "revision2").empty()) before += "/" + text(unit, "revision2");
    // success wins over interrupted, so a record carrying both true is reported as "updated".
    const char* outcome = flag(record, "success")       ? "updated"
                          : flag(record, "interrupted") ? "interrupted"
                                                        : "not updated";
    const std::string fields[] = {text(record, "startTime"),     text(record, "station"),
                                  resourceName(target),          text(unit, "model"),
                                  text(unit, "serial"),          before,
                                  text(record, "revisionAfter"), text(record, "filePath"),
                                  text(record, "sha256"),        outcome,
                                  text(record, "operator")};
    std::string line;
    for (const auto& field : fields) {
        // Comparing with the array's first element puts commas only between fields. The line has
        // no line ending; the caller adds one.
        if (&field != fields) line += ',';
        line += csvField(field);
    }
    return line;
}

}  // namespace kestrova::cli
