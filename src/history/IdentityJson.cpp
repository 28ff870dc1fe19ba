/*
 * Turns an identified unit into the JSON that history records carry as unitBefore.
 */
#include "history/IdentityJson.h"

namespace kestrova::history {

nlohmann::json identityToJson(const IdentifiedUnit& unit) {
    // Null, not an empty object, marks a unit that was not identified.
    if (!unit.identified) return nullptr;
    return {{"manufacturer", unit.manufacturer},
            {"model", unit.model},
            {"serial", unit.serial},
            {"revision", unit.revision},
            {"revision2", unit.revision2}};
}

}  // namespace kestrova::history
