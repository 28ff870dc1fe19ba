#include "families/durnel/LineBlockTransfer.h"
#include "update/OutcomeTexts.h"
#include "update/ProcedureSteps.h"
#include "update/UpdateProcedures.h"
#include "update/WaitCursorScope.h"

namespace kestrova {
namespace {

constexpr double kCheckTimeout = 5.0;
constexpr double kLongTimeout = 30.0;

class DurnelRun {
  public:
    DurnelRun(UpdateJob& job, std::int32_t libraryKind, const std::string& interfaceName,
              const std::string& address, std::string& resultText)
        : job_(job),
          unit_(job.durnelUnit),
          header_(job.header),
          libraryKind_(libraryKind),
          interfaceName_(interfaceName),
          address_(address),
          resultText_(resultText),
          cursor_(job.platform().waitCursor),
          exclusive_(job.durnelUnit) {}

    bool run() {
        cursor_.on();
        if (!connect()) {
            return quitRequested(job_) ? fail(OutcomeKind::Cancelled, texts::kCanceled)
                                       : fail(OutcomeKind::Failed);
        }
        noteUnitBefore(job_, unit_);
        unit_.setTimeout(kCheckTimeout);
        unit_.drainErrors();
        OutcomeKind kind = OutcomeKind::Failed;
        if (!passBypassOrChecks(job_, resultText_, kind)) return fail(kind);
        if (!imageReadyToSend(job_, resultText_, kind)) return fail(kind);
        if (!beginUnitChanges(job_)) return fail(OutcomeKind::Cancelled, texts::kCanceled);

        if (!job_.ramBased && !enterLoader()) return fail(OutcomeKind::Failed);

        std::int32_t refusal = 0;
        const std::int32_t ioStatus = unit_.startUpdate(startCode(), refusal);
        if (reportStartResult(job_, ioStatus, refusal, texts::kDownloadStartFailedBox) != 0) {
            return fail(OutcomeKind::Failed, texts::kStartFailed);
        }

        cursor_.off();
        const std::int32_t sent =
            uploadLineBlocks(unit_, job_.image, header_.headerlength, job_.platform());
        if (sent != 0 && unit_.transferInterrupted) {
            return fail(OutcomeKind::Interrupted, texts::kInterrupted);
        }
        if (sent != 0 && job_.image.changedWhileSending()) {
            changedText_ = text::fill(texts::kFileChangedWhileSending, {job_.filePath});
            return fail(OutcomeKind::Failed, changedText_.c_str());
        }
        if (sent != 0) return fail(OutcomeKind::Failed, texts::kSendFailed);
        cursor_.on();
        if (unit_.endUpdate() != 0) return fail(OutcomeKind::Failed, texts::kFailedCyclePower);

        if (!connect()) return fail(OutcomeKind::Failed);
        unit_.setTimeout(kLongTimeout);
        if (!finish()) return fail(OutcomeKind::Failed, texts::kFailedCyclePower);

        resultText_ = texts::kSuccess;
        job_.outcomeKind = OutcomeKind::Succeeded;
        endSession(unit_);
        cursor_.off();
        return true;
    }

  private:
    bool connect() { return unit_.connect(libraryKind_, interfaceName_, address_, resultText_); }

    // Sends an instrument image's unit into its loader and connects to it again.
    bool enterLoader() {
        unit_.setTimeout(kLongTimeout);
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

    std::string startCode() const { return job_.ramBased && isUpdateImage(header_) ? "177" : "66"; }

    // The last step by kind of update: none for RAM-based, a reboot command for an update
    // image, the power-cycle request for an instrument image.
    bool finish() {
        if (job_.ramBased) return true;
        if (isUpdateImage(header_)) return unit_.sendReboot() == 0;
        askOnPage(job_, texts::kCyclePowerBox, texts::kCompletingDownloadCaption,
                  platform::Buttons::Ok, platform::Icon::Information);
        return true;
    }

    bool fail(OutcomeKind kind, const char* text = nullptr) {
        job_.outcomeKind = kind;
        if (text) resultText_ = text;
        endSession(unit_);
        cursor_.off();
        return false;
    }

    UpdateJob& job_;
    io::DurnelInstrument& unit_;
    const FirmwareHeader& header_;
    std::int32_t libraryKind_;
    const std::string& interfaceName_;
    const std::string& address_;
    std::string& resultText_;
    std::string changedText_;
    WaitCursorScope cursor_;
    ExclusiveUse exclusive_;
};

}  // namespace

bool runDurnelUpdate(UpdateJob& job, std::int32_t libraryKind, const std::string& interfaceName,
                     const std::string& address, std::string& resultText) {
    return DurnelRun(job, libraryKind, interfaceName, address, resultText).run();
}

}  // namespace kestrova
