#include "wizard/pages/EngineDispatcher.h"

#include <chrono>
#include <iostream>

#include "firmware/FileDigest.h"
#include "firmware/FirmwareValidation.h"
#include "history/HistoryPath.h"
#include "history/RunRecorder.h"
#include "update/UpdateProcedures.h"

namespace kestrova::ui {

// Every run writes its records into the update history that kestrova-cli writes and lists:
// a started record before the first command that changes the unit, an ended one after. A
// record that cannot be written goes to standard error only: the wizard's texts stay as they
// are and the outcome is unchanged.
bool EngineDispatcher::runUpdate(JobState& job, int libraryKind, std::string interfaceName,
                                 std::string address, std::string& resultText) {
    history::RunFacts facts;
    facts.toolVersion = programRevision;
    facts.filePath = job.filePath;
    fileSha256Hex(job.filePath, facts.sha256);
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
    const bool success = kestrova::runUpdate(job, libraryKind, std::move(interfaceName),
                                             std::move(address), resultText);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    job.observer = nullptr;
    recorder.ended(job, {{"result", resultText},
                         {"success", success},
                         {"seconds", seconds},
                         {"interrupted", job.durnelUnit.transferInterrupted ||
                                             job.tarvikUnit.transferInterrupted}});
    return success;
}

}  // namespace kestrova::ui
