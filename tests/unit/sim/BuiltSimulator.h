#pragma once

// kestrova-sim of this build as a process, with every listener it announces.
#include "SimulatorProcess.h"

namespace kestrova::sim::testing {

class BuiltSimulator : public kestrova::testing::SimulatorProcess {
  public:
    explicit BuiltSimulator(const std::vector<std::string>& options)
        : SimulatorProcess(KESTROVA_SIM_PATH, options, 0) {}
};

}  // namespace kestrova::sim::testing
