#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrova::testing {

// kestrova-sim as a child process for one test: started with the given arguments, ready
// once it has printed its `ready RESOURCE` line, stopped (SIGTERM, then SIGKILL) and reaped
// when this object goes.
class SimProcess {
  public:
    SimProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ready() const { return !resource_.empty(); }
    // Sends the simulator a signal (SIGSTOP and SIGCONT hold it still and let it go on).
    void signal(int number) const;
    // The full VISA resource of the first listener, e.g. TCPIP0::127.0.0.1::hislip0,40123::INSTR.
    const std::string& resource() const { return resource_; }
    // The part between "TCPIP0::" and "::INSTR": what a front end takes as the LAN address.
    std::string lanAddress() const;

  private:
    pid_t pid_ = -1;
    int stdinFd_ = -1;
    std::string outputPath_;
    std::string resource_;
};

}  // namespace kestrova::testing
