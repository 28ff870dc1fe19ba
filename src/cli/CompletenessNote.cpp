#include "cli/CompletenessNote.h"

#include <ostream>

#include "update/TextRules.h"

namespace kestrova::cli {

bool completenessProven(const FirmwareHeader& header, const std::string& expectedSha256) {
    const bool durnel = equalsIgnoringCase(header.updatemethod, "durnel") ||
                        equalsIgnoringCase(header.updatemethod, "durnelRamBased");
    // Any other update method passes outright; a durnel method passes only when some digest text
    // was given, since its value is checked elsewhere.
    return !durnel || !expectedSha256.empty();
}

bool noteCompleteness(std::ostream& err, const FirmwareHeader& header,
                      const std::string& expectedSha256) {
    const bool proven = completenessProven(header, expectedSha256);
    if (!proven) err << "kestrova-cli: note: " << kCompletenessNote << std::endl;
    return proven;
}

}  // namespace kestrova::cli
