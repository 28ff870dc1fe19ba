#include "io/VisaLibrary.h"
#include "update/OutcomeTexts.h"
#include "update/TextRules.h"
#include "update/UpdateFamily.h"
#include "update/UpdateProcedures.h"

namespace kestrova {

const UpdateFamily* familyNamed(const std::string& updatemethod) {
    for (const UpdateMethod& entry : updateMethods()) {
        if (equalsIgnoringCase(entry.family->name, updatemethod)) return entry.family;
    }
    return nullptr;
}

const UpdateFamily* chooseProcedure(UpdateJob& job) {
    FirmwareHeader& header = job.header;
    for (const UpdateMethod& entry : updateMethods()) {
        if (!equalsIgnoringCase(header.updatemethod, entry.method)) continue;
        if (entry.ramBased) {
            header.updatemethod = entry.family->name;
            job.ramBased = true;
        }
        return entry.family;
    }
    return nullptr;
}

// The interface and address are copies on purpose: a front end pumps its messages while the
// update runs, and the fields it formed them from may change meanwhile.
// NOLINTBEGIN(performance-unnecessary-value-param)
bool runUpdate(UpdateJob& job, std::string interfaceName, std::string address,
               std::string& resultText) {
    // NOLINTEND(performance-unnecessary-value-param)
    if (job.platform().moduleLoader) io::setModuleLoader(job.platform().moduleLoader);
    job.unitBefore = {};
    job.revisionAfter.clear();
    job.outcomeKind = OutcomeKind::Failed;
    if (const UpdateFamily* family = chooseProcedure(job)) {
        return family->run(job, interfaceName, address, resultText);
    }
    // A valid file (a "pelvorandrim" one) whose method has no procedure here: nothing is
    // sent, and the user learns why instead of seeing an empty result.
    resultText = text::fill(texts::kNoProcedure, {job.header.updatemethod});
    job.outcomeKind = OutcomeKind::Refused;
    return false;
}

UpdateResult runUpdate(UpdateJob& job, std::string interfaceName, std::string address) {
    UpdateResult result;
    runUpdate(job, std::move(interfaceName), std::move(address), result.text);
    result.kind = job.outcomeKind;
    return result;
}

}  // namespace kestrova
