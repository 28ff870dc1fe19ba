#pragma once

// Runs kestrova-sim as a child process for the length of a test: starts it with the given
// options, waits for its "ready RESOURCE" lines, and stops it when destroyed (SIGTERM, then
// SIGKILL; on Windows the "quit" control line, then TerminateProcess). The environment
// variable KESTROVA_SIM_PATH, when set, names the simulator to run instead of `program`.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vantrelvisa::test {

class SimProcess {
  public:
    SimProcess(const std::string& program, const std::vector<std::string>& options,
               size_t listeners);
    ~SimProcess();
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The resource strings in the order the simulator printed them.
    const std::vector<std::string>& resources() const { return resources_; }
    // The first resource whose text contains `part` ("hislip", "inst0", "SOCKET").
    std::string resource(const std::string& part) const {
        for (const auto& r : resources_)
            if (r.find(part) != std::string::npos) return r;
        return {};
    }
    // Sends one control line ("power-cycle") and returns the first answer line.
    std::string control(const std::string& line);

  private:
    struct Child;  // the process and its pipes, per system
    bool readLine(std::string& line, std::chrono::steady_clock::time_point until);

    std::unique_ptr<Child> child_;
    std::string pending_;
    std::vector<std::string> resources_;
};

}  // namespace vantrelvisa::test
