#pragma once

// kestrova-sim as a child process for a test or a benchmark: started with the given options,
// ready once it has printed as many `ready RESOURCE` lines as it has listeners (waited for
// line by line; the limit only guards against a simulator that hangs, and is generous because
// a program starts slowly under wine on a loaded machine); control
// lines on its standard input; stopped (SIGTERM; on Windows the "quit" control line, then
// TerminateProcess) and reaped when destroyed. The environment variable KESTROVA_SIM_PATH,
// when set, names the simulator to run instead of `program`.
#include <chrono>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

namespace kestrova::testing {

class SimulatorProcess {
  public:
    SimulatorProcess(const std::string& program, const std::vector<std::string>& options,
                     size_t listeners = 1,
                     std::chrono::milliseconds readyTimeout = std::chrono::minutes(2));
    ~SimulatorProcess();
    SimulatorProcess(const SimulatorProcess&) = delete;
    SimulatorProcess& operator=(const SimulatorProcess&) = delete;

    // True once every listener announced itself.
    bool ready() const { return ready_; }
    // The resource strings in the order the simulator printed them.
    const std::vector<std::string>& resources() const { return resources_; }
    // The first resource ("" before it is ready).
    std::string resource() const { return resources_.empty() ? std::string() : resources_[0]; }
    // The first resource whose text contains `part` ("hislip", "inst0", "SOCKET").
    std::string resource(const std::string& part) const;
    // The port in the first resource whose text contains `marker`; -1 without one.
    int port(const std::string& marker) const;
    // The first resource between "TCPIP0::" and "::INSTR": what a front end takes as the LAN
    // address ("127.0.0.1::hislip0,40123").
    std::string lanAddress() const;

    // Sends one control line ("power-cycle") and returns the first answer line ("" when
    // none came within the timeout).
    std::string control(const std::string& line,
                        std::chrono::milliseconds timeout = std::chrono::seconds(10));
    // Ends the simulator the system's usual way and returns its exit status (-1 when it had
    // to be killed).
    int stop(std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // Holds it still and lets it go on; false on Windows (ChildProcess::suspendUnavailable).
    bool suspend() { return child_.suspend(); }
    bool resume() { return child_.resume(); }

    ChildProcess& process() { return child_; }

  private:
    // Says on standard error why the simulator is not ready (not started, ended, silent).
    void reportNotReady(std::chrono::milliseconds readyTimeout);

    ChildProcess child_;
    std::vector<std::string> resources_;
    bool ready_ = false;
    bool stopped_ = false;
    int status_ = -1;
};

}  // namespace kestrova::testing
