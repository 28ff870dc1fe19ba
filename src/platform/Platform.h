#pragma once

#include "platform/ActivityReport.h"
#include "platform/BlockingCalls.h"
#include "platform/Clock.h"
#include "platform/Host.h"
#include "platform/MessageBoxes.h"
#include "platform/ModuleLoader.h"
#include "platform/ProgressWindow.h"

namespace kestrova::platform {

// The host services one front end hands to the engine. Every member must be set, except
// blockingCalls (without it the engine's blocking calls run in place) and activity (without
// it nobody hears what the engine waits for).
struct Platform {
    MessageBoxes* messageBoxes = nullptr;
    ProgressWindows* progressWindows = nullptr;
    MessagePump* pump = nullptr;
    Clock* clock = nullptr;
    ModuleLoader* moduleLoader = nullptr;
    WaitCursor* waitCursor = nullptr;
    ProgramInfo* program = nullptr;
    BlockingCalls* blockingCalls = nullptr;
    ActivityReport* activity = nullptr;
};

}  // namespace kestrova::platform
