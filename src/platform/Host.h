#pragma once

#include <string>

namespace kestrova::platform {

// Dispatches every window message waiting for the thread, then returns.
//
// A host whose user can ask a running update to stop (a terminal's interrupt) answers
// quitRequested(). The engine asks at its safe points before it sends the first command
// that changes the unit, and ends the update as cancelled when the answer is true. It calls
// beginUnitChanges() just before that first command: from then on quitRequested() answers
// false, and only a cancel confirmed in the transfer's progress window stops the update,
// between two blocks. The defaults suit a host whose updates cannot be stopped.
class MessagePump {
  public:
    virtual ~MessagePump() = default;
    virtual void pumpMessages() = 0;
    virtual bool quitRequested() { return false; }
    // False when a quit request came first; the update then ends as cancelled.
    virtual bool beginUnitChanges() { return !quitRequested(); }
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
