#pragma once

#include <string>

namespace kestrova::platform {

// Dispatches every window message waiting for the thread, then returns.
class MessagePump {
  public:
    virtual ~MessagePump() = default;
    virtual void pumpMessages() = 0;
};

// The application's wait cursor.
class WaitCursor {
  public:
    virtual ~WaitCursor() = default;
    virtual void begin() = 0;
    virtual void end() = 0;
};

// What the engine asks of the running program itself.
class ProgramInfo {
  public:
    virtual ~ProgramInfo() = default;
    // The program's arguments as one text, without the program's own path.
    virtual std::string argumentsText() const = 0;
    // The program file's name without its extension, the caption of application boxes.
    virtual std::string programName() const = 0;
};

}  // namespace kestrova::platform
