/*
 * Connects to and checks the unit as an update would, without sending any update command. This
 * lets a front end learn beforehand whether the chosen file suits the unit.
 */
#include "update/UnitCheck.h"

#include "io/VisaLibrary.h"
#include "update/OutcomeTexts.h"
#include "update/ProcedureSteps.h"
#include "update/UpdateFamily.h"
#include "update/UpdateProcedures.h"

namespace kestrova {

bool checkUnit(UpdateJob& job, const std::string& interfaceName, const std::string& address,
               UnitCheckResult& result) {
    // Both are cleared first, so a failed connection leaves no stale identity or result behind.
    result = {};
    job.unitBefore = {};
    if (job.platform().moduleLoader) io::setModuleLoader(job.platform().moduleLoader);
    const UpdateFamily* family = chooseProcedure(job);
    // With no family the result stays not connected and nothing is opened.
    if (!family) {
        result.message = text::fill(texts::kNoProcedure, {job.header.updatemethod});
        return false;
    }
    io::Instrument& unit = family->unit(job);
    result.connected = family->connect(job, interfaceName, address, result.message);
    if (result.connected) {
        noteUnitBefore(job, unit);
        result.order = fileRevisionOrder(job, job.header.updatemethod, result.unitRevision);
        result.compatible = checkCompatibility(job, job.header.updatemethod, result.message);
        if (result.compatible) {
            result.message.clear();
        } else if (result.message.empty()) {
            result.message = texts::kCanceled;
        }
    }
    // This runs after any connection attempt, successful or not.
    endSession(unit);
    return result.compatible;
}

}  // namespace kestrova
