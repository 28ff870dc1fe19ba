/*
 * Turns a FirmwareHeader into a JSON object for the `--json` outputs.
 */
#include "cli/FirmwareHeaderJson.h"

namespace kestrova::cli {

nlohmann::json firmwareHeaderToJson(const FirmwareHeader& header) {
    // List fields stay JSON arrays instead of the comma-joined text of the inspect table. The
    // order of the keys here does not matter, because a default nlohmann::json object keeps its
    // keys sorted.
    return {
        {"headerlength", header.headerlength},
        {"supportedio", header.supportedio},
        {"imagerev", header.imagerev},
        {"revsAbove", header.revsAbove},
        {"revsBelow", header.revsBelow},
        {"utilityrev", header.utilityrev},
        {"updatedescription", header.updatedescription},
        {"imagechecksum", header.imagechecksum},
        {"imageaddress", header.imageaddress},
        {"updatemethod", header.updatemethod},
        {"imagetype", header.imagetype},
        {"maxblocksize", header.maxblocksize},
        {"imagesize", header.imagesize},
        {"models", header.models},
        {"excludedRevs", header.excludedRevs},
        {"rangeLows", header.rangeLows},
        {"rangeHighs", header.rangeHighs},
    };
}

}  // namespace kestrova::cli
