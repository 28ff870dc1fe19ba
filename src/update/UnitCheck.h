#pragma once

#include <cstdint>
#include <string>

#include "update/Compatibility.h"
#include "update/UpdateJob.h"

namespace kestrova {

struct UnitCheckResult {
    bool connected = false;
    bool compatible = false;
    // The connection's failure text, the checks' reason for a refusal, or the cancel text
    // when the older-version warning was declined; empty when compatible.
    std::string message;
    // The file's imagerev against the unit's revision the older-version test judges.
    RevisionOrder order = RevisionOrder::Newer;
    std::string unitRevision;
};

// The first steps of an update and nothing more: the procedure that the job's update method
// selects connects to the unit at interfaceName/address and identifies it, then the
// compatibility checks run (the older-version warning is asked through the job's message
// boxes). No update command is sent and the unit's error queue is left as it is. The
// identity found goes into job.unitBefore. Closes the session and unloads the I/O library
// before it returns. True when the file suits the unit.
bool checkUnit(UpdateJob& job, const std::string& interfaceName, const std::string& address,
               UnitCheckResult& result);

}  // namespace kestrova
