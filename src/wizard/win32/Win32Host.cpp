/*
 * Windows versions of the message pump, clock, wait cursor and program information used while the
 * wizard runs. The clock's sleep depends on the pump: it waits for either the remaining time or
 * any queued message, then pumps, so windows keep painting during a delay. On every message, the
 * pump consults the shared InputGate and the resolver for the current modeless dialog.
 */
#include "wizard/win32/Win32Host.h"

#include <windows.h>

#include <filesystem>

#include "platform/WideText.h"
#include "wizard/pages/CommandLine.h"

namespace kestrova::win32ui {

void Win32MessagePump::pumpMessages() {
    MSG message;
    // With PM_REMOVE, PeekMessage drains the queue and stops as soon as the queue is empty; it
    // never blocks.
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for the loop that owns the thread.
            PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        // Dropped input is neither translated nor dispatched, so no control sees it.
        if (gate_.blocked && InputGate::isUserInput(message)) continue;
        HWND dialog = modelessDialog ? modelessDialog() : nullptr;
        if (dialog && IsDialogMessageW(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void Win32Clock::sleepMilliseconds(std::uint32_t milliseconds) {
    const std::uint32_t start = steady_.tickMilliseconds();
    for (;;) {
        // Unsigned subtraction keeps elapsed correct across a wrap of the tick counter; for
        // example, start 0xFFFFFFF0 and a tick of 0x10 give 32.
        const std::uint32_t elapsed = steady_.tickMilliseconds() - start;
        if (elapsed >= milliseconds) return;
        // The wait ends on timeout or as soon as any message is queued; the loop then pumps and
        // recomputes the time that remains.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds - elapsed, QS_ALLINPUT);
        pump_.pumpMessages();
    }
}

void Win32WaitCursor::begin() {
    ++depth_;
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32514)));
}

void Win32WaitCursor::end() {
    // An end without a matching begin is ignored, and the cursor is reset only when the last
    // nested end brings the depth back to zero.
    if (depth_ > 0 && --depth_ == 0) SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
}

// programName_ keeps only the stem of the path; for example, a path ending in wizard.exe gives
// "wizard".
Win32ProgramInfo::Win32ProgramInfo(const std::vector<std::string>& arguments,
                                   const std::string& programPath)
    : argumentsText_(ui::argumentsText(arguments)),
      programName_(platform::utf8FromPath(platform::pathFromUtf8(programPath).stem())) {}

}  // namespace kestrova::win32ui
