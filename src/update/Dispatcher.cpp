#include "io/VisaLibrary.h"
#include "update/OutcomeTexts.h"
#include "update/TextRules.h"
#include "update/UpdateProcedures.h"

namespace kestrova {

UpdateFamily chooseProcedure(UpdateJob& job) {
    FirmwareHeader& header = job.header;
    if (text::equalsAnyCase(header.updatemethod, "durnelRamBased")) {
        header.updatemethod = "durnel";
        job.ramBased = true;
        return UpdateFamily::Durnel;
    }
    if (text::equalsAnyCase(header.updatemethod, "durnel")) return UpdateFamily::Durnel;
    if (text::equalsAnyCase(header.updatemethod, "tarvik")) return UpdateFamily::Tarvik;
    return UpdateFamily::None;
}

bool runUpdate(UpdateJob& job, std::int32_t libraryKind, std::string interfaceName,
               std::string address, std::string& resultText) {
    if (job.platform().moduleLoader) io::setModuleLoader(job.platform().moduleLoader);
    job.unitBefore = {};
    job.revisionAfter.clear();
    job.outcomeKind = OutcomeKind::Failed;
    switch (chooseProcedure(job)) {
        case UpdateFamily::Durnel:
            return runDurnelUpdate(job, libraryKind, interfaceName, address, resultText);
        case UpdateFamily::Tarvik:
            return runTarvikUpdate(job, libraryKind, interfaceName, address, resultText);
        case UpdateFamily::None:
            break;
    }
    // A valid file (a "pelvorandrim" one) whose method has no procedure here: nothing is
    // sent, and the user learns why instead of seeing an empty result.
    resultText = text::fill(texts::kNoProcedure, {job.header.updatemethod});
    job.outcomeKind = OutcomeKind::Refused;
    return false;
}

UpdateResult runUpdate(UpdateJob& job, std::int32_t libraryKind, std::string interfaceName,
                       std::string address) {
    UpdateResult result;
    runUpdate(job, libraryKind, std::move(interfaceName), std::move(address), result.text);
    result.kind = job.outcomeKind;
    return result;
}

}  // namespace kestrova
