#pragma once

#include "version/ProgramCommandLine.h"

namespace kestrova::cli {

// Every exit status of kestrova-cli. An update's outcome: updated, not updated (the unit or
// the link let it down, or the user declined), the file refused by its checks, interrupted
// by a signal (128 + SIGINT). The others are the values of sysexits.h, as the other programs
// use them: a command line that cannot be used, a file that cannot be opened, a file that
// cannot be created (a trace).
inline constexpr int kExitUpdated = 0;
inline constexpr int kExitNotUpdated = 1;
inline constexpr int kExitFileRejected = 2;
inline constexpr int kExitInterrupted = 130;
inline constexpr int kExitUsage = version::kExitUsage;
inline constexpr int kExitCannotOpen = 66;
inline constexpr int kExitCannotCreate = 73;

}  // namespace kestrova::cli
