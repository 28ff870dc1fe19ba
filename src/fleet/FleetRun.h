#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/TargetOptions.h"
#include "fleet/FleetProgressChannel.h"

namespace kestrova::cli {

inline constexpr int kDefaultParallel = 8;

// What came of one target of a fleet run.
struct FleetOutcome {
    // The target's place in the list.
    std::size_t index = 0;
    std::string target;
    // The child's exit status; 128 + the signal that ended it; -1 when it was never started.
    int exitCode = -1;
    bool started = false;
    // The JSON object the child printed, or null when it printed none.
    nlohmann::json report;
    // Why there is no report: the child crashed, was killed, or was not started.
    std::string failure;
    // From the child's start to its end, as the fleet saw it.
    double seconds = 0.0;
};

// What a fleet run tells as it goes. Calls come from the fleet's own thread.
class FleetObserver {
  public:
    virtual ~FleetObserver() = default;
    // A child process was started for the target at index.
    virtual void started(std::size_t index) { (void)index; }
    // The child of the target at index reported where it stands.
    virtual void progressed(std::size_t index, const FleetProgress& progress) {
        (void)index, (void)progress;
    }
    // A target ended, or will never start; in the order they end.
    virtual void finished(const FleetOutcome& outcome) = 0;
    // Called at least every 100 ms while children run, for a view that redraws itself.
    virtual void tick() {}
};

// Runs one child process per target: this program again with `commandArguments` (the
// subcommand, the file and the shared flags), then the target's options, then `--json` and
// the child's end of its progress channel, whose events go to `observer` (see
// FleetProgressChannel; at most kFleetEventsPerWake per child each time the fleet wakes). At
// most `parallel` children run at once. Each child gets its own process group, standard input
// from the null device, its standard output and error read through pipes, and no other
// handle or descriptor of this process.
// Linux: /proc/self/exe, `--progress-fd 3` (one end of a socket pair on descriptor 3); SIGINT
// and SIGTERM received meanwhile are forwarded to every running child.
// Windows: CreateProcessW, `--progress-handle N` (the write end of a named pipe, inherited
// through the handle list); Ctrl+C and Ctrl+Break are forwarded as Ctrl+Break.
// Each child applies the interrupt rules itself; after an interrupt no further child starts.
std::vector<FleetOutcome> runFleet(const std::vector<std::string>& commandArguments,
                                   const std::vector<FleetTarget>& targets, int parallel,
                                   FleetObserver& observer);

}  // namespace kestrova::cli
