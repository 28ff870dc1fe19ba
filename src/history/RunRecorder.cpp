/*
 * Builds and appends the history records of one update run. The run id is drawn once in the
 * constructor, so every record shares it. unitChangesBegin writes the started record and ended
 * writes the ended one, both from common. write passes each record to appendHistoryRecord and
 * reports only the first failure of the run.
 */
#include "history/RunRecorder.h"

#include <ctime>
#include <random>

#include "history/HistoryFile.h"
#include "history/IdentityJson.h"

namespace kestrova::history {

// Four 32-bit draws, each written as eight hex digits lowest nibble first, give 32 digits; for
// example, bits 0x1A become "a1000000".
std::string newRunId() {
    std::random_device source;
    std::string id;
    constexpr char kDigits[] = "0123456789abcdef";
    for (int word = 0; word < 4; ++word) {
        std::uint32_t bits = source();
        for (int digit = 0; digit < 8; ++digit, bits >>= 4) id += kDigits[bits & 0xF];
    }
    return id;
}

// Whole seconds only, because to_time_t drops any fraction; the 32-byte buffer holds the 20
// characters and the terminator.
std::string utcTimeText(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

RunRecorder::RunRecorder(std::string path, RunFacts facts, Report report)
    : path_(std::move(path)),
      facts_(std::move(facts)),
      report_(std::move(report)),
      runId_(newRunId()) {}

void RunRecorder::unitChangesBegin(const UpdateJob& job) {
    write(common(job, kStartedRecord));
}

nlohmann::json RunRecorder::ended(const UpdateJob& job, const nlohmann::json& outcome) {
    nlohmann::json record = common(job, kEndedRecord);
    record["endTime"] = utcTimeText(std::chrono::system_clock::now());
    record["revisionAfter"] =
        job.revisionAfter.empty() ? nlohmann::json() : nlohmann::json(job.revisionAfter);
    // Outcome fields come last, so an outcome key such as endTime replaces the value set above; an
    // outcome that is not an object adds nothing.
    if (outcome.is_object()) {
        for (const auto& [name, value] : outcome.items()) record[name] = value;
    }
    write(record);
    return record;
}

nlohmann::json RunRecorder::common(const UpdateJob& job, const char* kind) const {
    return {
        {"record", kind},
        {"runId", runId_},
        {"startTime", utcTimeText(facts_.startedAt)},
        {"utilityRevision", facts_.utilityRevision},
        {"programVersion", facts_.programVersion},
        {"station", facts_.station},
        {"operator", facts_.operatorName},
        {"filePath", facts_.filePath},
        {"sha256", facts_.sha256},
        {"updateMethod", facts_.updateMethod},
        {"imageType", facts_.imageType},
        {"imagerev", facts_.imagerev},
        {"target", {{"interfaceName", facts_.interfaceName}, {"address", facts_.address}}},
        {"unitBefore", identityToJson(job.unitBefore)},
    };
}

void RunRecorder::write(const nlohmann::json& record) {
    // This default is the text reported when path_ is empty, since appendHistoryRecord is then
    // never called.
    std::string error = "no home folder for the history";
    if (!path_.empty() && appendHistoryRecord(path_, record, error)) return;
    if (reported_) return;
    reported_ = true;
    if (report_) report_(error);
}

}  // namespace kestrova::history
