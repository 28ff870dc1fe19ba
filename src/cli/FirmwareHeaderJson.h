#pragma once

#include <nlohmann/json.hpp>

#include "firmware/FirmwareHeader.h"

namespace kestrova::cli {

// Every field of the header under its own name.
nlohmann::json firmwareHeaderToJson(const FirmwareHeader& header);

}  // namespace kestrova::cli
