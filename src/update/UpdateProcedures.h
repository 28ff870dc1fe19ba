#pragma once

#include <cstdint>
#include <string>

#include "update/UpdateJob.h"

namespace kestrova {

struct UpdateFamily;

// The family the job's update method selects in the registry (families/Registry.cpp); null
// when none. A RAM-based method (such as "durnelRamBased") leaves the family's name in the
// header with ramBased set, as the procedures expect.
const UpdateFamily* chooseProcedure(UpdateJob& job);

// The update dispatcher: picks the procedure by the job's update method and runs it on the
// instrument at interfaceName/address (as the front end forms them).
// The outcome text goes into resultText, which the caller owns and shows; true only on
// success. Message boxes, the progress window, the wait cursor and the clock all come from
// the job's platform bundle. Runs on the caller's thread; the caller keeps job.idle false
// meanwhile.
bool runUpdate(UpdateJob& job, std::string interfaceName, std::string address,
               std::string& resultText);
// The same, giving the outcome's kind with its text (also left in job.outcomeKind).
UpdateResult runUpdate(UpdateJob& job, std::string interfaceName, std::string address);

// Shows text in an error box owned by the sheet when either status is nonzero, and returns
// that status (the I/O one first); 0 when both are 0.
std::int32_t reportStartResult(UpdateJob& job, std::int32_t ioStatus, std::int32_t startStatus,
                               const std::string& text);

// For a nonzero ioStatus: resultText = the status, "I/O library error:" and its text on three
// lines; returns ioStatus. Returns 0 and leaves resultText alone for 0.
std::int32_t formatStepError(UpdateJob& job, std::int32_t ioStatus, std::string& resultText);

// Closes the unit's session and unloads the I/O library. Harmless when already done.
void endSession(io::Instrument& unit);

}  // namespace kestrova
