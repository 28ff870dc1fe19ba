#pragma once

namespace kestrova::platform {

enum class StandardStream { input, output, error };

// True when the stream is an interactive terminal: a tty on Linux, a console on Windows (not
// the NUL device, which Windows' C library also calls a character device, a pipe or a file).
bool isTerminal(StandardStream stream);

// Sets up the process's console for the programs' UTF-8 text (Windows: UTF-8 console code
// pages); nothing to do elsewhere.
void prepareConsole();

// Writes to standard output without any text translation (Windows' C library would turn
// every LF into CR LF), for programs whose output is a file.
void binaryStandardOutput();

}  // namespace kestrova::platform
