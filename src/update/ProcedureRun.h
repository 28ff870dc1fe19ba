#pragma once

#include <cstdint>
#include <string>

#include "update/ProcedureSteps.h"
#include "update/UpdateJob.h"
#include "update/WaitCursorScope.h"

namespace kestrova {

// The skeleton every family's procedure shares: connect and identify the unit, note it,
// drain its error queue, the bypass warning or the compatibility checks, the file ready to
// send, the last chance to cancel; then the family's own steps; then the outcome text and
// kind, the session closed and the I/O library unloaded on every return. The unit holds its
// exclusive lock and the wait cursor is on while the run lasts, except where a family turns
// it off (its progress window shows instead).
class ProcedureRun {
  public:
    ProcedureRun(UpdateJob& job, io::Instrument& unit, const std::string& interfaceName,
                 const std::string& address, std::string& resultText);
    virtual ~ProcedureRun() = default;
    ProcedureRun(const ProcedureRun&) = delete;
    ProcedureRun& operator=(const ProcedureRun&) = delete;

    // True only when the firmware is in place; resultText and job.outcomeKind say how it went.
    bool run();

  protected:
    // The family's connection routine; on false resultText holds its reason.
    virtual bool connect() = 0;
    // The family's steps from its first command that changes the unit to the firmware in
    // place: true, or the value of fail().
    virtual bool changeUnit() = 0;
    // After the success is recorded and before the session ends; a failure here does not
    // change the outcome.
    virtual void afterSuccess() {}

    // Ends the run with kind (and text as the outcome text when given).
    bool fail(OutcomeKind kind);
    bool fail(OutcomeKind kind, const std::string& text);

    UpdateJob& job_;
    const FirmwareHeader& header_;
    const std::string& interfaceName_;
    const std::string& address_;
    std::string& resultText_;
    WaitCursorScope cursor_;

  private:
    io::Instrument& instrument_;
    ExclusiveUse exclusive_;
};

// The check and long timeouts the procedures give the unit's session.
inline constexpr double kCheckTimeout = 5.0;
inline constexpr double kLongTimeout = 30.0;

}  // namespace kestrova
