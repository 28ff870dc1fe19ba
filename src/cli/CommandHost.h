#pragma once

#include "cli/TerminalHost.h"
#include "platform/Clock.h"
#include "platform/ModuleLoader.h"
#include "platform/Platform.h"

namespace kestrova::cli {

// The engine's host for one command, with the parts every command wires alike: the steady
// clock, no wait cursor and no window messages, the program's facts (only --bypass), and the
// loader the I/O library is loaded through, which is also the library's own from now until
// the host goes. The command adds what it shows: its message boxes, progress windows,
// activity and, where it listens for interrupts, its own pump.
class CommandHost {
  public:
    CommandHost(platform::ModuleLoader& loader, bool bypass);
    ~CommandHost();
    CommandHost(const CommandHost&) = delete;
    CommandHost& operator=(const CommandHost&) = delete;

    platform::Platform platform;

  private:
    platform::SteadyClock clock_;
    NoWaitCursor cursor_;
    NoMessagePump pump_;
    CommandLineProgramInfo program_;
};

}  // namespace kestrova::cli
