#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "fleet/FleetRun.h"

namespace kestrova::cli {

// A child's report larger than this is no report; of standard error only the end is kept.
inline constexpr std::size_t kMaxOutput = 4 * 1024 * 1024;
inline constexpr std::size_t kMaxErrorKept = 64 * 1024;

// One outcome per target, in the targets' order, each knowing its index and name.
std::vector<FleetOutcome> startOutcomes(const std::vector<FleetTarget>& targets);

// Fills outcome for a child that ended with exitCode after printing outText and errText.
// abnormalEnd says how the system ended it (a signal, an exception), empty after a normal
// exit. The failure text ends with the last line of its standard error.
void finishOutcome(const std::string& outText, const std::string& errText, int exitCode,
                   const std::string& abnormalEnd, FleetOutcome& outcome);

}  // namespace kestrova::cli
