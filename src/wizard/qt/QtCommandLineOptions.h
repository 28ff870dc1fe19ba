#pragma once

#include <span>

#include "wizard/pages/ProgramInformation.h"

namespace kestrova::ui {

// The command-line options that Qt's application object reads and removes itself.
std::span<const ToolkitOption> qtCommandLineOptions();

}  // namespace kestrova::ui
