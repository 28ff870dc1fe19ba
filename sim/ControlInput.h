#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "sim/Net.h"

namespace kestrova::sim {

// What steers the simulator besides its units' sockets: the test-control lines on standard
// input, and the system's requests to stop or act, each handed over as the line it stands
// for. On Linux those are the signals (SIGUSR1 "power-cycle", SIGUSR2 "state", SIGINT and
// SIGTERM "quit"); on Windows the console's Ctrl+C, Ctrl+Break and close events ("quit").
// Construct it before any connection thread exists (the signals are blocked for all threads
// there). Standard input that is closed or absent is simply not read any more.
class ControlInput {
  public:
    ControlInput();
    ~ControlInput();
    ControlInput(const ControlInput&) = delete;
    ControlInput& operator=(const ControlInput&) = delete;

    // Appends its entries for pollSockets; always entryCount() of them.
    void addPollEntries(std::vector<pollfd>& fds) const;
    std::size_t entryCount() const;
    // The whole lines that came, given the poll's answers for its entries.
    std::vector<std::string> takeLines(const pollfd* entries);

    // The shared state of the system's own implementation (its reader thread and handlers).
    struct State;

  private:
    std::shared_ptr<State> state_;
};

// Splits complete lines off the front of buffer (without their LF); a buffer that grows
// beyond any control line is dropped.
std::vector<std::string> takeCompleteLines(std::string& buffer);

}  // namespace kestrova::sim
