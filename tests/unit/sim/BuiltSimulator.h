#pragma once

// kestrova-sim of this build as a process, ready once every listener its options ask for has
// announced itself (one per --hislip, --vxi11 and --socket, for each of --units).
#include <string>
#include <vector>

#include "support/SimulatorProcess.h"

namespace kestrova::sim::testing {

class BuiltSimulator : public kestrova::testing::SimulatorProcess {
  public:
    explicit BuiltSimulator(const std::vector<std::string>& options)
        : SimulatorProcess(KESTROVA_SIM_PATH, options, listenersOf(options)) {}

  private:
    static size_t listenersOf(const std::vector<std::string>& options) {
        size_t perUnit = 0;
        size_t units = 1;
        for (size_t i = 0; i < options.size(); ++i) {
            const std::string& option = options[i];
            if (option == "--hislip" || option == "--vxi11" || option == "--socket") ++perUnit;
            if (option == "--units" && i + 1 < options.size())
                units = static_cast<size_t>(std::stoul(options[i + 1]));
        }
        return perUnit * units;
    }
};

}  // namespace kestrova::sim::testing
