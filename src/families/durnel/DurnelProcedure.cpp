/*
 * DurnelRun supplies ProcedureRun's connect and changeUnit hooks for a durnel unit, and the base's
 * run() drives them. unit_ refers to job.durnelUnit, the same object handed to the base.
 * changeUnit runs in a fixed order. First comes the loader step, unless the job is RAM-based, then
 * the start command and the line-block upload. The end command follows, then a fresh connection
 * and the final step.
 */
#include "families/durnel/DurnelProcedure.h"

#include "families/durnel/LineBlockTransfer.h"
#include "update/OutcomeTexts.h"
#include "update/ProcedureRun.h"
#include "update/UpdateProcedures.h"

namespace kestrova {
namespace {

class DurnelRun : public ProcedureRun {
  public:
    DurnelRun(UpdateJob& job, const std::string& interfaceName, const std::string& address,
              std::string& resultText)
        : ProcedureRun(job, job.durnelUnit, interfaceName, address, resultText),
          unit_(job.durnelUnit) {}

  private:
    bool connect() override { return unit_.connect(interfaceName_, address_, resultText_); }

    bool changeUnit() override {
        // enterLoader sets resultText_ itself, so this failure adds no text.
        if (!job_.ramBased && !enterLoader()) return fail(OutcomeKind::Failed);

        std::int32_t refusal = 0;
        const std::int32_t ioStatus = unit_.startUpdate(startCode(), refusal);
        // reportStartResult judges both an I/O failure and the unit's refusal code.
        if (reportStartResult(job_, ioStatus, refusal, texts::kDownloadStartFailedBox) != 0) {
            return fail(OutcomeKind::Failed, texts::kStartFailed);
        }

        cursor_.off();
        const std::int32_t sent =
            uploadLineBlocks(unit_, job_.image, header_.headerlength, job_.platform());
        // An interruption is checked first, then a file changed during the send, and only then the
        // general send failure.
        if (sent != 0 && unit_.transferInterrupted) {
            return fail(OutcomeKind::Interrupted, texts::kInterrupted);
        }
        if (sent != 0 && job_.image.changedWhileSending()) {
            return fail(OutcomeKind::Failed,
                        text::fill(texts::kFileChangedWhileSending, {job_.filePath}));
        }
        if (sent != 0) return fail(OutcomeKind::Failed, texts::kSendFailed);
        cursor_.on();
        if (unit_.endUpdate() != 0) return fail(OutcomeKind::Failed, texts::kFailedCyclePower);

        // After the end command, a new connection is made; on failure, connect has already set
        // resultText_.
        if (!connect()) return fail(OutcomeKind::Failed);
        unit_.setTimeout(kLongTimeout);
        if (!finish()) return fail(OutcomeKind::Failed, texts::kFailedCyclePower);
        return true;
    }

    // Sends an instrument image's unit into its loader and connects to it again.
    bool enterLoader() {
        unit_.setTimeout(kLongTimeout);
        // requestLoader sends nothing for a non-instrument image, so an update image only
        // reconnects here and is then checked to be out of its loader.
        if (unit_.requestLoader(isInstrumentImage(header_)) != 0) {
            resultText_ = texts::kRebootFailed;
            return false;
        }
        unit_.setTimeout(kCheckTimeout);
        if (!connect()) return false;
        const bool expectedMode =
            isInstrumentImage(header_) ? unit_.inLoader() : unit_.notInLoader();
        if (!expectedMode) resultText_ = texts::kFailedCyclePower;
        return expectedMode;
    }

    // A RAM-based job with an update image starts with "177", and every other case starts with
    // "66".
    std::string startCode() const { return job_.ramBased && isUpdateImage(header_) ? "177" : "66"; }

    // The last step by kind of update: none for RAM-based, a reboot command for an update
    // image, the power-cycle request for an instrument image.
    bool finish() {
        if (job_.ramBased) return true;
        if (isUpdateImage(header_)) return unit_.sendReboot() == 0;
        // The user is asked to cycle power with an OK box, and the step succeeds whatever they do.
        askOnPage(job_, texts::kCyclePowerBox, texts::kCompletingDownloadCaption,
                  platform::Buttons::Ok, platform::Icon::Information);
        return true;
    }

    io::DurnelInstrument& unit_;
};

}  // namespace

bool runDurnelUpdate(UpdateJob& job, const std::string& interfaceName, const std::string& address,
                     std::string& resultText) {
    // Builds a run for this one call and returns the result of the shared run().
    return DurnelRun(job, interfaceName, address, resultText).run();
}

}  // namespace kestrova
