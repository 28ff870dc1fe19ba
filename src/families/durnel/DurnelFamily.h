#pragma once

#include "update/UpdateFamily.h"

namespace kestrova {

// The durnel family's entry for the registry: its procedure, its unit and which of the unit's
// revisions the compatibility checks judge.
extern const UpdateFamily kDurnelFamily;

}  // namespace kestrova
