/*
 * Runs the skeleton that each family's procedure shares. run() calls the family's connect(),
 * records the unit, drains its errors, passes the gates before any change, then hands over to
 * changeUnit(). Its other exits go through fail() or the success tail, and both close the session,
 * unload the I/O library and turn the cursor off. exclusive_ keeps the unit's session exclusive
 * for as long as the run object lives.
 */
#include "update/ProcedureRun.h"

#include "update/OutcomeTexts.h"
#include "update/UpdateProcedures.h"

namespace kestrova {

ProcedureRun::ProcedureRun(UpdateJob& job, io::Instrument& unit, const std::string& interfaceName,
                           const std::string& address, std::string& resultText)
    : job_(job),
      header_(job.header),
      interfaceName_(interfaceName),
      address_(address),
      resultText_(resultText),
      cursor_(job.platform().waitCursor),
      instrument_(unit),
      exclusive_(unit) {}

bool ProcedureRun::run() {
    resultText_.clear();
    cursor_.on();
    // When a quit was requested the run ends as cancelled with the cancel text. Otherwise it ends
    // as failed, and resultText keeps connect's reason.
    if (!connect()) {
        return quitRequested(job_) ? fail(OutcomeKind::Cancelled, texts::kCanceled)
                                   : fail(OutcomeKind::Failed);
    }
    noteUnitBefore(job_, instrument_);
    instrument_.setTimeout(kCheckTimeout);
    instrument_.drainErrors();
    OutcomeKind kind = OutcomeKind::Failed;
    // kind starts as Failed, and the helpers overwrite it (Cancelled or Refused) when they end the
    // update.
    if (!passBypassOrChecks(job_, resultText_, kind)) return fail(kind);
    if (!imageReadyToSend(job_, resultText_, kind)) return fail(kind);
    if (!beginUnitChanges(job_)) return fail(OutcomeKind::Cancelled, texts::kCanceled);

    // Per the contract of changeUnit, a false here is already the value of fail(). The session and
    // cursor are therefore handled, and nothing more is done.
    if (!changeUnit()) return false;

    resultText_ = texts::kSuccess;
    job_.outcomeKind = OutcomeKind::Succeeded;
    // afterSuccess runs while the session is still open, before endSession closes it.
    afterSuccess();
    endSession(instrument_);
    cursor_.off();
    return true;
}

bool ProcedureRun::fail(OutcomeKind kind, const std::string& text) {
    resultText_ = text;
    return fail(kind);
}

bool ProcedureRun::fail(OutcomeKind kind) {
    job_.outcomeKind = kind;
    endSession(instrument_);
    cursor_.off();
    return false;
}

}  // namespace kestrova
