#pragma once

#include <windows.h>

namespace kestrova::win32ui {

// Whether the user's input to the program's own windows is thrown away (while the wizard
// is busy with an update). The message pump consults it for every message it takes; message
// boxes run loops of their own and keep their input.
struct InputGate {
    bool blocked = false;

    // Keys, mouse buttons and the wheel, and requests to close a window.
    static bool isUserInput(const MSG& message);
    // Takes the input still queued for the thread and throws it away.
    static void discardQueuedInput();
};

}  // namespace kestrova::win32ui
