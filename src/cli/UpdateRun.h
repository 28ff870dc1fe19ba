#pragma once

#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

#include "cli/ExitStatus.h"
#include "cli/TargetOptions.h"
#include "cli/UpdateAnswers.h"
#include "cli/UpdateInterrupts.h"

namespace kestrova::cli {

struct UpdateRequest {
    std::string filePath;
    Target target;
    UpdateFlags flags;
    // When not empty, the file must have this SHA-256 (64 hexadecimal digits).
    std::string sha256;
    // A fleet's child: what the fleet's check of the file found (see CheckedImage), taken
    // with sha256 instead of a pass of its own when the file is the one checked; empty none.
    std::string checkedImage;
    // Whether the run writes its records into the update history.
    bool history = true;
    // A fleet run's progress channel to the fleet process (see FleetProgressChannel); -1 none.
    long long progressEnd = -1;
};

struct UpdateOutcome {
    int exitCode = kExitNotUpdated;
    // The object `update --json` prints.
    nlohmann::json report;
    // The run's ended history record; null when it ended at the file check, for a usage error
    // or without a history.
    nlohmann::json record;
};

// One update of one instrument, start to end: the file check, the confirmation question, the
// update through the engine, and what came of it. Past the file check the run writes its
// history records (started before the first command that changes the unit, ended at the end)
// unless request.history is false; a record that cannot be written is said once on `err`. Message
// boxes, progress and notices go to `err`. The caller keeps `interrupts` for the whole command, so
// that SIGINT and SIGTERM follow its rules and SIGHUP does not end the run before its outcome is
// recorded. Exit statuses: 0 updated, 1 any other outcome, 2 file rejected, 66 file not opened, 64
// address missing, 130 aborted by a second interrupt. Standard output is left to the caller.
UpdateOutcome runUpdateTarget(const UpdateRequest& request, UpdateInterrupts& interrupts,
                              std::ostream& err);

}  // namespace kestrova::cli
