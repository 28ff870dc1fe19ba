#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/TargetOptions.h"

namespace kestrova::cli {

inline constexpr int kDefaultParallel = 8;

// What came of one target of a fleet run.
struct FleetOutcome {
    std::string target;
    // The child's exit status; 128 + the signal that ended it; -1 when it was never started.
    int exitCode = -1;
    bool started = false;
    // The JSON object the child printed, or null when it printed none.
    nlohmann::json report;
    // Why there is no report: the child crashed, was killed, or was not started.
    std::string failure;
};

// Runs one child process per target: this program again (/proc/self/exe) with
// `commandArguments` (the subcommand, the file and the shared flags), then the target's
// options, then `--json`. At most `parallel` children run at once. Each child gets its own
// process group, standard input from /dev/null, and its standard output and error read
// through pipes. SIGINT and SIGTERM received meanwhile are forwarded to every running child
// (each applies the interrupt rules itself) and no further child is started. `finished` is
// called as each target ends (and for each target never started), in the order they end.
std::vector<FleetOutcome> runFleet(const std::vector<std::string>& commandArguments,
                                   const std::vector<FleetTarget>& targets, int parallel,
                                   const std::function<void(const FleetOutcome&)>& finished);

}  // namespace kestrova::cli
