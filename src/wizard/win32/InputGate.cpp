/*
 * Sorts a message into user input (keys, mouse in the client area or the frame, requests to close)
 * or not, and flushes the thread's queued keyboard and mouse messages.
 */
#include "wizard/win32/InputGate.h"

namespace kestrova::win32ui {

bool InputGate::isUserInput(const MSG& m) {
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) return true;
    if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) return true;
    if (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCXBUTTONDBLCLK) return true;
    if (m.message == WM_CLOSE) return true;
    // The low four bits of a WM_SYSCOMMAND code are used by the system, so they are masked off
    // before the comparison.
    return m.message == WM_SYSCOMMAND && (m.wParam & 0xFFF0) == SC_CLOSE;
}

void InputGate::discardQueuedInput() {
    MSG m;
    while (PeekMessageW(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    }
    while (PeekMessageW(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
    }
    while (PeekMessageW(&m, nullptr, WM_NCMOUSEMOVE, WM_NCXBUTTONDBLCLK, PM_REMOVE)) {
    }
}

}  // namespace kestrova::win32ui
