#include "io/VisaLibrary.h"
#include "update/OutcomeTexts.h"
#include "update/TextRules.h"
#include "update/UpdateProcedures.h"

namespace kestrova {

bool runUpdate(UpdateJob& job, std::int32_t libraryKind, std::string interfaceName,
               std::string address, std::string& resultText) {
    if (job.platform().moduleLoader) io::setModuleLoader(job.platform().moduleLoader);
    FirmwareHeader& header = job.header;
    if (text::equalsAnyCase(header.updatemethod, "durnelRamBased")) {
        header.updatemethod = "durnel";
        job.ramBased = true;
        return runDurnelUpdate(job, libraryKind, interfaceName, address, resultText);
    }
    if (text::equalsAnyCase(header.updatemethod, "durnel")) {
        return runDurnelUpdate(job, libraryKind, interfaceName, address, resultText);
    }
    if (text::equalsAnyCase(header.updatemethod, "tarvik")) {
        return runTarvikUpdate(job, libraryKind, interfaceName, address, resultText);
    }
    // A valid file (a "pelvorandrim" one) whose method has no procedure here: nothing is
    // sent, and the user learns why instead of seeing an empty result.
    resultText = text::fill(texts::kNoProcedure, {header.updatemethod});
    return false;
}

}  // namespace kestrova
