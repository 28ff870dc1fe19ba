#include "wizard/pages/EngineDispatcher.h"

#include <chrono>
#include <iostream>

#include "firmware/FirmwareValidation.h"
#include "history/HistoryPath.h"
#include "history/RunRecorder.h"
#include "history/RunnerIdentity.h"
#include "update/UpdateOutcome.h"
#include "update/UpdateProcedures.h"
#include "version/Version.h"

namespace kestrova::ui {

// Every run writes its records into the update history that kestrova-cli writes and lists:
// a started record before the first command that changes the unit, an ended one after. A
// record that cannot be written goes to standard error only: the wizard's texts stay as they
// are and the outcome is unchanged.
bool EngineDispatcher::runUpdate(UpdateJob& job, std::string interfaceName, std::string address,
                                 std::string& resultText) {
    history::RunFacts facts;
    facts.utilityRevision = programRevision;
    facts.programVersion = version::versionText();
    facts.station = history::stationName();
    facts.operatorName = history::operatorLoginName();
    facts.filePath = job.filePath;
    // The digest of the file as the file page checked it; the file is not read again here.
    facts.sha256 = job.image.sha256();
    facts.updateMethod = job.header.updatemethod;
    facts.imageType = job.header.imagetype;
    facts.imagerev = job.header.imagerev;
    facts.interfaceName = interfaceName;
    facts.address = address;
    history::RunRecorder recorder(history::historyFilePath(), facts, [](const std::string& why) {
        std::cerr << "kestrova: the update history was not written: " << why << std::endl;
    });
    job.observer = &recorder;
    // Set by a transfer that the user cancelled; what an earlier run left is not this run's.
    job.durnelUnit.transferInterrupted = false;
    job.tarvikUnit.transferInterrupted = false;
    const auto start = std::chrono::steady_clock::now();
    const bool success =
        kestrova::runUpdate(job, std::move(interfaceName), std::move(address), resultText);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    job.observer = nullptr;
    nlohmann::json ended = {
        {"result", resultText},
        {"outcome", outcomeKindName(job.outcomeKind)},
        {"success", success},
        {"seconds", seconds},
        {"interrupted", job.durnelUnit.transferInterrupted || job.tarvikUnit.transferInterrupted}};
    // What the history names is what was read for sending, once a transfer read it; bytes
    // that changed while they were sent have no digest anyone checked.
    if (job.image.changedWhileSending()) {
        ended["sha256"] = nullptr;
    } else if (!job.image.sentSha256().empty()) {
        ended["sha256"] = job.image.sentSha256();
    }
    recorder.ended(job, ended);
    return success;
}

}  // namespace kestrova::ui
