/*
 * Runs a tarvik firmware update over the ProcedureRun skeleton. connect opens the job's tarvik
 * unit. changeUnit performs, in order, the start command, the fixed-block transfer, the hash
 * check, the end command, and the read-back of the revision and the boot priority. afterSuccess
 * offers a reboot. Each failing step fills resultText_ and returns fail. A transfer that stopped
 * after blocks went out first tells the unit to abandon the update.
 */
#include "families/tarvik/TarvikProcedure.h"

#include "families/tarvik/FixedBlockTransfer.h"
#include "update/OutcomeTexts.h"
#include "update/ProcedureRun.h"
#include "update/UpdateProcedures.h"

namespace kestrova {
namespace {

class TarvikRun : public ProcedureRun {
  public:
    TarvikRun(UpdateJob& job, const std::string& interfaceName, const std::string& address,
              std::string& resultText)
        : ProcedureRun(job, job.tarvikUnit, interfaceName, address, resultText),
          unit_(job.tarvikUnit) {}

  private:
    bool connect() override {
        return unit_.connect(interfaceName_, address_, header_.imagetype, resultText_);
    }

    bool changeUnit() override {
        std::string refusal;
        std::int32_t status = unit_.startUpdate(header_.imageaddress, header_.imagesize, refusal);
        // A nonzero status is an I/O failure; with status 0, a non-empty refusal is the unit's own
        // reason.
        if (status != 0) return stepError(status);
        if (!refusal.empty()) return fail(OutcomeKind::Failed, refusal);

        cursor_.off();
        // The longer timeout covers the block writes and every command after them in this run.
        unit_.setTimeout(kLongTimeout);
        std::string blockReply;
        status = uploadFixedBlocks(unit_, job_.image, header_.maxblocksize, header_.headerlength,
                                   blockReply, job_.platform());
        // The cancel flag is checked before the generic status, so a confirmed cancel is reported
        // as Interrupted and the update is abandoned.
        if (status != 0 && unit_.transferInterrupted) {
            return abortTransfer(OutcomeKind::Interrupted, texts::kInterrupted);
        }
        // Other nonzero statuses end through stepError, which sends no end command.
        if (status != 0) return stepError(status);
        // Status 0 with text means the unit refused a block; the text is its reason.
        if (!blockReply.empty()) return abortTransfer(OutcomeKind::Failed, blockReply);
        // Every block is with the unit; it is told to keep them only when they are the
        // bytes that were checked.
        if (!job_.image.sentAsChecked()) {
            return abortTransfer(OutcomeKind::Failed,
                                 text::fill(texts::kFileChangedWhileSending, {job_.filePath}));
        }

        cursor_.on();
        // refusal is still empty here, because startUpdate returned earlier when it was not, so
        // any text after this call comes from the end command.
        status = unit_.endUpdate(header_.imagetype, false, refusal);
        if (status != 0) return stepError(status);
        if (!refusal.empty()) return fail(OutcomeKind::Failed, refusal);

        std::string revision;
        status = unit_.queryImageRevision(header_.imagetype, revision);
        if (status != 0) return stepError(status);
        // Recorded before the comparison, so a mismatch still leaves the revision the unit
        // reported.
        job_.revisionAfter = revision;
        if (!equalsIgnoringCase(revision, header_.imagerev)) {
            return fail(OutcomeKind::Failed, texts::kRevisionMismatch);
        }

        const bool instrumentImage = isInstrumentImage(header_);
        std::string priority;
        status = unit_.queryPriority(!instrumentImage, priority);
        if (status != 0) return stepError(status);
        // The expected priority is "+1" for an instrument image and "+2" otherwise, compared
        // ignoring case; an answer such as "1" without its sign fails.
        if (!equalsIgnoringCase(priority, instrumentImage ? "+1" : "+2")) {
            return fail(OutcomeKind::Failed, texts::kBootOrderWrong);
        }
        return true;
    }

    // The firmware is in place: the user chooses whether the unit reboots now. A reboot
    // request that fails is not reported.
    void afterSuccess() override {
        const platform::Answer reboot = askOnPage(
            job_, texts::kRebootQuestion, texts::kProgramCaption, platform::Buttons::YesNo,
            platform::Icon::Question, platform::Question::Reboot);
        if (reboot == platform::Answer::Yes) unit_.sendUpdateReboot();
    }

    // A transfer that stopped half-way: the unit is told to abandon the update (its answer
    // does not change the outcome), then the run ends with text.
    bool abortTransfer(OutcomeKind kind, const std::string& text) {
        resultText_ = text;
        std::string ignored;
        // abort is true; the unit's reply and status are discarded.
        unit_.endUpdate(header_.imagetype, true, ignored);
        return fail(kind);
    }

    bool stepError(std::int32_t status) {
        formatStepError(job_, status, resultText_);
        return fail(OutcomeKind::Failed);
    }

    io::TarvikInstrument& unit_;
};

}  // namespace

bool runTarvikUpdate(UpdateJob& job, const std::string& interfaceName, const std::string& address,
                     std::string& resultText) {
    // The run object lives only for this call.
    return TarvikRun(job, interfaceName, address, resultText).run();
}

}  // namespace kestrova
