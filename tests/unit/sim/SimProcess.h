#pragma once

// Runs kestrova-sim as a child process with its standard input and output on pipes, waits
// for its ready lines, and stops it (SIGTERM) when destroyed.

#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrova::sim::testing {

class SimProcess {
  public:
    explicit SimProcess(const std::vector<std::string>& arguments);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    bool ready() const { return !resources_.empty(); }
    const std::vector<std::string>& resources() const { return resources_; }
    // The port of the first resource whose text contains marker ("hislip", "inst0", "SOCKET").
    int port(const std::string& marker) const;

    // Sends one test-control line and returns the next line of output.
    std::string control(const std::string& line);
    // Sends SIGTERM and returns the exit status (-1 if it did not exit within 10 s).
    int stop();

  private:
    std::string readLine(int timeoutMs);

    pid_t pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string buffered_;
    std::vector<std::string> resources_;
};

}  // namespace kestrova::sim::testing
