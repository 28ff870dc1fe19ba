#pragma once

#include "update/UpdateJob.h"

namespace kestrova::ui {

// The update job the sheet owns: the engine's job state, shared by the pages and the update
// procedures.
using JobState = UpdateJob;
using kestrova::kCommGpib;
using kestrova::kCommLan;
using kestrova::kCommNone;
using kestrova::kCommUsb;

}  // namespace kestrova::ui
