/*
 * Steps that every family's procedure shares around the moment the unit starts to change. They
 * cover message boxes on the page, quit checks through the platform's pump, the unit's noted
 * identity, the bypass-or-checks gate, the readiness of the file, error reporting for start and
 * step failures, and the session's end. The functions keep no state of their own, only the
 * UpdateJob and instrument passed in.
 */
#include "update/ProcedureSteps.h"

#include "io/VisaLibrary.h"
#include "update/Compatibility.h"
#include "update/OutcomeTexts.h"
#include "update/UpdateProcedures.h"

namespace kestrova {

platform::Answer askOnPage(UpdateJob& job, const std::string& text, const char* caption,
                           platform::Buttons buttons, platform::Icon icon,
                           platform::Question question) {
    platform::MessageBoxRequest box;
    box.text = text;
    box.caption = caption;
    box.buttons = buttons;
    box.icon = icon;
    box.owner = platform::Owner::ManualDetectPage;
    box.question = question;
    return job.platform().messageBoxes->show(box);
}

bool quitRequested(const UpdateJob& job) {
    // A platform without a pump never reports a quit request.
    return job.platform().pump && job.platform().pump->quitRequested();
}

bool beginUnitChanges(const UpdateJob& job) {
    // Without a pump the changes always begin. The observer is told only after the pump agreed.
    if (job.platform().pump && !job.platform().pump->beginUnitChanges()) return false;
    if (job.observer) job.observer->unitChangesBegin(job);
    return true;
}

void noteUnitBefore(UpdateJob& job, const io::Instrument& unit) {
    job.unitBefore = {
        true, unit.reportedManufacturer, unit.model, unit.serial, unit.revision, unit.revision2};
}

bool passBypassOrChecks(UpdateJob& job, std::string& resultText, OutcomeKind& kind) {
    // The bypass flag replaces the checks entirely. Only an Ok answer continues, and any other
    // answer cancels.
    if (bypassRequested(*job.platform().program)) {
        resultText = texts::kBypassWarning;
        const platform::Answer answer =
            askOnPage(job, resultText, texts::kWarningCaption, platform::Buttons::OkCancel,
                      platform::Icon::Question, platform::Question::BypassWarning);
        if (answer == platform::Answer::Ok) return true;
        resultText = texts::kCanceled;
        kind = OutcomeKind::Cancelled;
        return false;
    }
    if (checkCompatibility(job, job.header.updatemethod, resultText)) return true;
    // An empty reason: the older-version warning was declined.
    kind = resultText.empty() ? OutcomeKind::Cancelled : OutcomeKind::Refused;
    if (resultText.empty()) resultText = texts::kCanceled;
    return false;
}

bool imageReadyToSend(UpdateJob& job, std::string& resultText, OutcomeKind& kind) {
    FirmwareImage& image = job.image;
    kind = OutcomeKind::Failed;
    // This branch covers three cases: the file is not open, it is open on a different path, or it
    // was never checked.
    if (!image.isOpen() || image.path() != job.filePath || !image.checked()) {
        // The front end gave a path only: the file is opened and read here, once.
        if ((image.path() != job.filePath || !image.isOpen()) && !image.open(job.filePath)) {
            resultText = text::fill(texts::kCannotOpenFirmware, {job.filePath});
            return false;
        }
        if (!image.checkImage(job.header)) {
            resultText = text::fill(texts::kCannotOpenFirmware, {job.filePath});
            return false;
        }
        return true;
    }
    // A file that was already checked must still match what was checked. Otherwise the kind is
    // Refused and not Failed.
    if (image.unchangedSinceCheck(job.header)) return true;
    resultText = text::fill(texts::kFileChangedBeforeStart, {job.filePath});
    kind = OutcomeKind::Refused;
    return false;
}

std::int32_t reportStartResult(UpdateJob& job, std::int32_t ioStatus, std::int32_t startStatus,
                               const std::string& text) {
    // An I/O status wins over the start status. For example, ioStatus 0 and startStatus 5 show the
    // box and return 5, while both 0 show nothing and return 0.
    const std::int32_t failure = ioStatus != 0 ? ioStatus : startStatus;
    if (failure == 0) return 0;
    platform::MessageBoxRequest box;
    box.text = text;
    box.caption = texts::kErrorCaption;
    box.buttons = platform::Buttons::Ok;
    box.icon = platform::Icon::Exclamation;
    box.owner = platform::Owner::Sheet;
    job.platform().messageBoxes->show(box);
    return failure;
}

std::int32_t formatStepError(UpdateJob& job, std::int32_t ioStatus, std::string& resultText) {
    if (ioStatus == 0) return 0;
    // For a status of -1073807343 the text reads "-1073807343", a line break, "I/O library
    // error:", then the library's description.
    resultText =
        std::to_string(ioStatus) + "\nI/O library error:\n" + io::statusDescription(ioStatus);
    return ioStatus;
}

void endSession(io::Instrument& unit) {
    unit.close();
    io::unloadBackEnd();
}

}  // namespace kestrova
