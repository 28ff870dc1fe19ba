#pragma once

#include "update/UpdateFamily.h"

namespace kestrova {

// The tarvik family's entry for the registry: its procedure, its unit and which of the unit's
// revisions the compatibility checks judge.
extern const UpdateFamily kTarvikFamily;

}  // namespace kestrova
