#pragma once

#ifndef _WIN32
#include <signal.h>
#endif

#include <iosfwd>

#include "platform/Host.h"

namespace kestrova::cli {

#ifdef _WIN32
// What the console control handler does with one event (CTRL_C_EVENT ... CTRL_SHUTDOWN_EVENT):
// true when the event is taken. Blocks for the close, logoff and shutdown events as
// UpdateInterrupts describes. Called by the system on a thread of its own; callable directly
// (tests), since no program can send those three events to a console.
bool handleConsoleEvent(unsigned long event);
#endif

// SIGINT and SIGTERM during one `kestrova-cli update`, seen by the engine through its message
// pump. The signal handlers only count and time the signals; everything else happens on the
// calling thread when the engine pumps, asks for a quit request, or its transfer asks the
// progress window whether a cancel was confirmed (abortConfirmed):
// - before the first command that changes the unit, a signal is a quit request: the update
//   ends as cancelled at the engine's next safe point;
// - after that, a signal only prints a notice on standard error, unless it comes within
//   kRepeatSeconds of the one before: then the abort is confirmed, and the transfer stops
//   before its next block.
// SIGHUP is ignored meanwhile, so that a closed terminal never ends an update (writes to it
// fail and are dropped; the program ignores SIGPIPE throughout). Everything is restored when
// this object goes. One instance at a time.
// On Windows the console's Ctrl+C and Ctrl+Break (SetConsoleCtrlHandler) play the part of
// SIGINT and SIGTERM, by the same rules. Closing the console window, logging off and shutting
// down cannot be refused there (the system ends the process a few seconds later): such an
// event cancels the update before the point of no return and aborts it before the next block
// after it, with the power-cycle notice, and its handler holds the process until this object
// goes (the outcome recorded and printed) or kCloseGraceMs have passed.
class UpdateInterrupts final : public platform::MessagePump {
  public:
    static constexpr int kRepeatSeconds = 5;
    // Below the five seconds Windows waits for a handler of a closing console.
    static constexpr unsigned kCloseGraceMs = 4500;

    explicit UpdateInterrupts(std::ostream& notices);
    ~UpdateInterrupts() override;
    UpdateInterrupts(const UpdateInterrupts&) = delete;
    UpdateInterrupts& operator=(const UpdateInterrupts&) = delete;

    void pumpMessages() override;
    bool quitRequested() override;
    bool beginUnitChanges() override;

    // A second interrupt in time confirmed the abort, after the point of no return.
    bool abortConfirmed();
    // A signal came before the point of no return.
    bool quitSeen() const { return quit_; }

  private:
    void install(bool restartCalls);
    // Looks at the signals that came since the last look.
    void notice();

    std::ostream& notices_;
    bool committed_ = false;
    bool quit_ = false;
    bool abort_ = false;
    int seen_ = 0;
#ifndef _WIN32
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    struct sigaction oldHup_ {};
#endif
};

}  // namespace kestrova::cli
