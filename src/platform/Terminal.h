#pragma once

namespace kestrova::platform {

enum class StandardStream { input, output, error };

// True when the stream is an interactive terminal: a tty on Linux, a console on Windows (not
// the NUL device, which Windows' C library also calls a character device, a pipe or a file).
bool isTerminal(StandardStream stream);

// The columns and rows of the terminal on the stream; false (and nothing set) when it has
// none.
bool terminalSize(StandardStream stream, int& columns, int& rows);

// Sets up the process's console for the programs' UTF-8 text and cursor movements (Windows:
// UTF-8 console code pages, escape sequences on standard output); nothing to do elsewhere.
void prepareConsole();

// Writes to standard output without any text translation (Windows' C library would turn
// every LF into CR LF), for programs whose output is a file.
void binaryStandardOutput();

}  // namespace kestrova::platform
