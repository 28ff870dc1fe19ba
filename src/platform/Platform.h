#pragma once

#include "platform/Clock.h"
#include "platform/Host.h"
#include "platform/MessageBoxes.h"
#include "platform/ModuleLoader.h"
#include "platform/ProgressWindow.h"

namespace kestrova::platform {

// The host services one front end hands to the engine. Every member must be set.
struct Platform {
    MessageBoxes* messageBoxes = nullptr;
    ProgressWindows* progressWindows = nullptr;
    MessagePump* pump = nullptr;
    Clock* clock = nullptr;
    ModuleLoader* moduleLoader = nullptr;
    WaitCursor* waitCursor = nullptr;
    ProgramInfo* program = nullptr;
};

}  // namespace kestrova::platform
