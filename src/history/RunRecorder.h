#pragma once

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "update/RunObserver.h"
#include "update/UpdateJob.h"

namespace kestrova::history {

// What the records of one run say of it before the unit is reached.
struct RunFacts {
    std::chrono::system_clock::time_point startedAt = std::chrono::system_clock::now();
    // The revision of the file format this program reads, and the program's own version.
    std::string utilityRevision;
    std::string programVersion;
    // Where and by whom the update was run (see RunnerIdentity.h).
    std::string station;
    std::string operatorName;
    std::string filePath;  // absolute
    std::string sha256;
    std::string updateMethod;
    std::string imageType;
    std::string imagerev;
    std::string interfaceName;
    std::string address;
};

// Values of the "record" field: the two records one run writes.
inline constexpr const char* kStartedRecord = "started";
inline constexpr const char* kEndedRecord = "ended";

// The records of one update in the history file: a started record just before the first
// command that changes the unit (as the job's observer), an ended record when the run is
// over. Both carry the run's id, so a started record without its ended one shows a run that
// was interrupted or killed while the unit may have been in update mode. A run that ends
// before it changes anything writes only its ended record.
//
// Writing never changes the update's outcome: a record that cannot be written is given to
// `report` with its reason, once per run however many records fail.
class RunRecorder final : public RunObserver {
  public:
    using Report = std::function<void(const std::string& reason)>;

    // An empty path means no place for the history is known; that is reported when the first
    // record is due.
    RunRecorder(std::string path, RunFacts facts, Report report);

    void unitChangesBegin(const UpdateJob& job) override;

    // Writes the ended record: the started record's fields (the unit as the job knows it
    // now), endTime, revisionAfter, then every field of `outcome` (result, success, ...).
    // Returns the record as written.
    nlohmann::json ended(const UpdateJob& job, const nlohmann::json& outcome);

    const std::string& runId() const { return runId_; }

  private:
    nlohmann::json common(const UpdateJob& job, const char* kind) const;
    void write(const nlohmann::json& record);

    std::string path_;
    RunFacts facts_;
    Report report_;
    std::string runId_;
    bool reported_ = false;
};

// A new run id: 32 random hexadecimal digits.
std::string newRunId();

// 2026-01-31T12:00:00Z
std::string utcTimeText(std::chrono::system_clock::time_point when);

}  // namespace kestrova::history
