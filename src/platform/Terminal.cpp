/*
 * Answers terminal questions about the three standard streams and sets up the console, using
 * Windows console calls or POSIX tty calls chosen at build time. On POSIX the two console setup
 * functions do nothing.
 */
#include "platform/Terminal.h"

#ifdef _WIN32
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace kestrova::platform {

#ifdef _WIN32
bool isTerminal(StandardStream stream) {
    const DWORD which = stream == StandardStream::input    ? STD_INPUT_HANDLE
                        : stream == StandardStream::output ? STD_OUTPUT_HANDLE
                                                           : STD_ERROR_HANDLE;
    DWORD mode = 0;
    // GetConsoleMode succeeds only on a console handle, so a pipe, a file or the NUL device all
    // answer false.
    return GetConsoleMode(GetStdHandle(which), &mode) != 0;
}

bool terminalSize(StandardStream stream, int& columns, int& rows) {
    const DWORD which = stream == StandardStream::input    ? STD_INPUT_HANDLE
                        : stream == StandardStream::output ? STD_OUTPUT_HANDLE
                                                           : STD_ERROR_HANDLE;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(GetStdHandle(which), &info)) return false;
    // The visible window's coordinates are inclusive: Left 0 and Right 79 give 80 columns.
    columns = info.srWindow.Right - info.srWindow.Left + 1;
    rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    return columns > 0 && rows > 0;
}

void prepareConsole() {
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    // The live views move the cursor with the escape sequences terminals understand.
    const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // The current mode is kept and the flag added; when output is not a console nothing changes.
    if (GetConsoleMode(output, &mode))
        SetConsoleMode(output, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

void binaryStandardOutput() {
    // Flushes first so text already buffered goes out under the old translation mode.
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
}
#else
bool isTerminal(StandardStream stream) {
    const int fd = stream == StandardStream::input    ? STDIN_FILENO
                   : stream == StandardStream::output ? STDOUT_FILENO
                                                      : STDERR_FILENO;
    return isatty(fd) != 0;
}

bool terminalSize(StandardStream stream, int& columns, int& rows) {
    const int fd = stream == StandardStream::input    ? STDIN_FILENO
                   : stream == StandardStream::output ? STDOUT_FILENO
                                                      : STDERR_FILENO;
    winsize window{};
    // A terminal that reports 0 columns or rows counts as having no size.
    if (::ioctl(fd, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 || window.ws_row == 0)
        return false;
    columns = window.ws_col;
    rows = window.ws_row;
    return true;
}

void prepareConsole() {}

void binaryStandardOutput() {}
#endif

}  // namespace kestrova::platform
