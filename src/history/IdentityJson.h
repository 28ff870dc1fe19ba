#pragma once

#include <nlohmann/json.hpp>

#include "update/UpdateJob.h"

namespace kestrova::history {

// {"manufacturer", "model", "serial", "revision", "revision2"}, or null when the unit was not
// identified.
nlohmann::json identityToJson(const IdentifiedUnit& unit);

}  // namespace kestrova::history
