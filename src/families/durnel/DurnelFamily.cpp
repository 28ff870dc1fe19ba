#include "families/durnel/DurnelFamily.h"

#include <string_view>

#include "families/durnel/DurnelProcedure.h"
#include "io/ReplyText.h"
#include "update/TextRules.h"
#include "update/UpdateJob.h"

namespace kestrova {
namespace {

constexpr std::string_view kLoaderPrefix = "loader_";
constexpr std::string_view kNoRevision = "0.00";

// The identification lowers both revisions. A unit in its loader without an instrument
// image (revision "0.00") is judged by its update image's revision for an instrument image.
// An update image is judged by the update image's revision, unless the unit has none yet
// and is not in its loader: then by the instrument image's.
UnitIdentity identity(const UpdateJob& job) {
    const io::DurnelInstrument& unit = job.durnelUnit;
    const FirmwareHeader& header = job.header;
    UnitIdentity id{unit.model, unit.revision, unit.revision2, true, false};
    const bool inLoader = text::startsWith(unit.model, kLoaderPrefix);
    const bool instrumentImage = equalsIgnoringCase(header.imagetype, "instrumentimage");
    const bool updateImage = equalsIgnoringCase(header.imagetype, "updateimage");
    if (inLoader && instrumentImage && equalsIgnoringCase(id.current, kNoRevision)) {
        id.current = unit.revision2;
    }
    const bool keepInstrumentRevision =
        !inLoader && updateImage && equalsIgnoringCase(unit.revision2, kNoRevision);
    if (!keepInstrumentRevision && updateImage) id.current = unit.revision2;
    id.model = io::withoutLoaderMark(id.model);
    // The older-version test of an update image always judges the update image's revision.
    id.ageBySecond = updateImage;
    return id;
}

io::Instrument& unit(UpdateJob& job) {
    return job.durnelUnit;
}

bool connect(UpdateJob& job, const std::string& interfaceName, const std::string& address,
             std::string& message) {
    return job.durnelUnit.connect(interfaceName, address, message);
}

}  // namespace

const UpdateFamily kDurnelFamily = {"durnel", runDurnelUpdate, unit, connect, identity};

}  // namespace kestrova
