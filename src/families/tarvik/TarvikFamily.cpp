#include "families/tarvik/TarvikFamily.h"

#include "families/tarvik/TarvikProcedure.h"
#include "io/ReplyText.h"
#include "update/UpdateJob.h"

namespace kestrova {
namespace {

// The running image's revision, without the quotes a unit may put around it; it is in the
// unit's own letters unless the unit did not answer the running-image query (then the
// lowered "*idn?" field stands).
UnitIdentity identity(const UpdateJob& job) {
    const io::TarvikInstrument& unit = job.tarvikUnit;
    return {io::withoutLoaderMark(unit.model), io::withoutAll(unit.revision, "\""), "",
            unit.revisionLowered, false};
}

io::Instrument& unit(UpdateJob& job) {
    return job.tarvikUnit;
}

bool connect(UpdateJob& job, const std::string& interfaceName, const std::string& address,
             std::string& message) {
    return job.tarvikUnit.connect(interfaceName, address, job.header.imagetype, message);
}

}  // namespace

const UpdateFamily kTarvikFamily = {"tarvik", runTarvikUpdate, unit, connect, identity};

}  // namespace kestrova
