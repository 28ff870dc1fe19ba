/*
 * Runs one update of one instrument and builds its outcome. runUpdateTarget first connects the
 * message boxes, the progress windows (or the verbose steps), the fleet progress channel, the
 * tracing module loader and the interrupts to the platform host. It then checks the file, the
 * image and the target in that order, and the first failure sets the exit status. Past those
 * checks it fills the history facts, starts a recorder when asked, asks for confirmation and runs
 * the engine; the engine's kind and the interrupts choose the exit status. The JSON report is
 * built on every path, the ended history record only when a recorder exists.
 */
#include "cli/UpdateRun.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>

#include "cli/CheckedImage.h"
#include "cli/CommandHost.h"
#include "cli/Commands.h"
#include "cli/CompletenessNote.h"
#include "cli/ImageGate.h"
#include "cli/ImageReportJson.h"
#include "cli/LoadFirmwareFile.h"
#include "cli/OutputLevel.h"
#include "cli/TerminalHost.h"
#include "cli/TerminalProgress.h"
#include "cli/TerminalText.h"
#include "cli/UpdateInterrupts.h"
#include "cli/VisaTrace.h"
#include "firmware/FirmwareValidation.h"
#include "history/HistoryPath.h"
#include "history/IdentityJson.h"
#include "history/RunRecorder.h"
#include "history/RunnerIdentity.h"
#include "platform/Terminal.h"
#include "update/Update.h"
#include "version/Version.h"

namespace kestrova::cli {
namespace {

// If the path cannot be made absolute, it is returned unchanged. Otherwise it is normalized, so
// "fw/../fw/a.bin" run from "/work" becomes "/work/fw/a.bin".
std::string absolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

// A fleet's child whose file is still the one the fleet checked takes that check instead of
// a pass of its own; the transfer still hashes what it sends and compares with the digest.
bool checkTakenFromFleet(UpdateJob& job, const UpdateRequest& request) {
    // All four conditions must hold. An empty checkedImage or sha256, an unparsable check, or a
    // digest the image refuses to adopt returns false, and the caller then runs its own
    // imageMayBeSent pass.
    CheckedImage checked;
    return !request.checkedImage.empty() && !request.sha256.empty() &&
           parseCheckedImage(request.checkedImage, checked) &&
           job.image.adoptCheck(request.sha256, checked.imageChars, checked.longestLine,
                                checked.stamp);
}

}  // namespace

UpdateOutcome runUpdateTarget(const UpdateRequest& request, UpdateInterrupts& interrupts,
                              std::ostream& err) {
    history::RunFacts facts;
    // The third argument asks the confirmation question only when neither the yes flag nor the
    // confirmed flag is set.
    UpdateMessageBoxes boxes(err, request.flags, !request.flags.yes && !request.flags.confirmed);
    // The progress window polls abortConfirmed, so a confirmed second interrupt reaches the
    // transfer through it between blocks.
    TerminalProgressWindows progress(notices(err),
                                     platform::isTerminal(platform::StandardStream::error),
                                     [&interrupts] { return interrupts.abortConfirmed(); });
    VerboseSteps steps(err, nullptr, &progress);
    // The channel is active only for a fleet child (progressEnd of 0 or more). Otherwise phase and
    // progress reports go nowhere.
    FleetProgressChannel channel(request.progressEnd);
    if (channel.active()) progress.channel = &channel;
    channel.phase("checking");
    TracingModuleLoader loader;
    CommandHost command(loader, request.flags.bypass);
    platform::Platform& host = command.platform;
    host.messageBoxes = &boxes;
    // In verbose mode the steps take the progress window's place and forward to it, since they
    // were built with &progress.
    host.progressWindows = verbose() ? static_cast<platform::ProgressWindows*>(&steps) : &progress;
    if (verbose()) host.activity = &steps;
    // Every pump, quit check and beginUnitChanges call the engine makes goes to the interrupts
    // object, which is where signals are looked at.
    host.pump = &interrupts;

    UpdateJob job(host);
    job.commMethod = request.target.commMethod;
    UpdateOutcome outcome;
    std::string result;
    bool ran = false;
    double seconds = 0.0;
    // Created only past the file, image and target checks and only when request.history is true.
    // Its absence is what keeps the ended record null.
    std::optional<history::RunRecorder> recorder;
    // Starts true, so a run that stops at a check reports completenessProven true.
    bool proven = true;
    std::string sentSha256;  // of the bytes a transfer read for sending
    // The bytes read for sending were not the checked ones: no digest names them.
    bool changedWhileSending = false;

    // Stays Refused for the three early failures. Later the question's answer or the engine
    // replaces it.
    OutcomeKind kind = OutcomeKind::Refused;
    // The branches are tried in order and each failure skips the rest: file load (its own status),
    // image check (kExitFileRejected), target presence (kExitUsage).
    if (const int fileStatus = loadFirmwareFile(job, request.filePath, boxes); fileStatus != 0) {
        outcome.exitCode = fileStatus;
    } else if (!checkTakenFromFleet(job, request) &&
               !imageMayBeSent(job, request.sha256, boxes, result)) {
        outcome.exitCode = kExitFileRejected;
    } else if (!targetPresent(request.target, boxes)) {
        outcome.exitCode = kExitUsage;
    } else {
        printImageWarnings(notices(err), job.image.report());
        // A fleet's child leaves the note to the fleet, which says it once.
        proven = request.progressEnd >= 0
                     ? completenessProven(job.header, request.sha256)
                     : noteCompleteness(notices(err), job.header, request.sha256);
        facts.utilityRevision = programRevision;
        facts.programVersion = version::versionText();
        facts.station = history::stationName();
        facts.operatorName = history::operatorLoginName();
        facts.filePath = absolutePath(request.filePath);
        facts.sha256 = job.image.sha256();
        facts.updateMethod = job.header.updatemethod;
        facts.imageType = job.header.imagetype;
        facts.imagerev = job.header.imagerev;
        facts.interfaceName = request.target.interfaceName;
        facts.address = request.target.address;
        if (request.history) {
            // The error callback prints the reason on err whenever the recorder reports a failed
            // write.
            recorder.emplace(history::historyFilePath(), facts, [&err](const std::string& why) {
                err << "kestrova-cli: the update history was not written: " << why << std::endl;
            });
            job.observer = &*recorder;
        }
        // The verbose steps are put in front of the observer chain and hand each event on to the
        // recorder, or to nothing when there is no history.
        if (verbose()) {
            steps.handOnTo(job.observer);
            job.observer = &steps;
        }
        // Even after a Yes, a signal that came while the question was open cancels the run.
        // quitRequested also prints the quit notice for it.
        if (boxes.show({"Are you sure you want to update the unit?", "Confirm Firmware Update",
                        platform::Buttons::YesNo, platform::Icon::Question,
                        platform::Owner::ManualDetectPage, platform::Question::ConfirmUpdate}) !=
                platform::Answer::Yes ||
            interrupts.quitRequested()) {
            result = texts::kCanceled;
            kind = OutcomeKind::Cancelled;
        } else {
            ran = true;
            // The job is marked busy only while the engine runs and idle again straight after.
            job.idle = false;
            const auto start = std::chrono::steady_clock::now();
            const UpdateResult engine =
                runUpdate(job, request.target.interfaceName, request.target.address);
            result = engine.text;
            kind = engine.kind;
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            job.idle = true;
            // What the history names is what was read for sending, once a transfer read it.
            sentSha256 = job.image.sentSha256();
            changedWhileSending = job.image.changedWhileSending();
            if (kind == OutcomeKind::Succeeded)
                step(err, "updated; revision after " + terminalLine(job.revisionAfter.empty()
                                                                        ? "not reported"
                                                                        : job.revisionAfter));
        }
        // An Interrupted outcome maps to kExitInterrupted only when a second interrupt confirmed
        // the abort. Any other non-success, an unconfirmed Interrupted one included, gives
        // kExitNotUpdated.
        if (kind == OutcomeKind::Succeeded) {
            outcome.exitCode = kExitUpdated;
        } else if (kind == OutcomeKind::Interrupted && interrupts.abortConfirmed()) {
            outcome.exitCode = kExitInterrupted;
        } else {
            outcome.exitCode = kExitNotUpdated;
        }
    }

    const bool success = outcome.exitCode == kExitUpdated;
    // A cancel counts as interrupted only if a signal was seen. Answering No to the question
    // leaves it false.
    const bool interrupted = outcome.exitCode == kExitInterrupted ||
                             (kind == OutcomeKind::Cancelled && interrupts.quitSeen());
    // Reports 0 when the engine never ran, whatever the progress window holds.
    const long long bytesSent = ran ? progress.bytesSent : 0;
    // The sha256 field picks, in order: null if the file changed while sending, else the digest of
    // the bytes sent, else the checked digest, else null. A run cancelled at the question
    // therefore reports the checked digest.
    outcome.report = {
        {"success", success},
        {"outcome", outcomeKindName(kind)},
        {"result", result},
        {"filePath", request.filePath},
        {"interfaceName", request.target.interfaceName},
        {"address", request.target.address},
        {"dialogs", boxes.toJson()},
        {"warnings", job.image.checked() ? nlohmann::json(job.image.report().warnings)
                                         : nlohmann::json::array()},

        {"unit", history::identityToJson(job.unitBefore)},
        {"revisionAfter",
         job.revisionAfter.empty() ? nlohmann::json() : nlohmann::json(job.revisionAfter)},
        {"sha256", changedWhileSending    ? nlohmann::json()
                   : !sentSha256.empty()  ? nlohmann::json(sentSha256)
                   : facts.sha256.empty() ? nlohmann::json()
                                          : nlohmann::json(facts.sha256)},
        {"bytesSent", bytesSent},
        {"seconds", seconds},
        {"interrupted", interrupted},
        {"completenessProven", proven}};
    // These statuses return before any history record. Since no recorder was created for them, the
    // record stays null.
    if (outcome.exitCode == kExitFileRejected || outcome.exitCode == kExitCannotOpen ||
        outcome.exitCode == kExitUsage)
        return outcome;

    // The ended record gets a sha256 key only when the sent bytes differ from the checked ones
    // (null) or a transfer read them (their digest). Otherwise no sha256 key is added to it.
    if (recorder) {
        nlohmann::json ended = {{"dialogs", boxes.toJson()},        {"result", result},
                                {"outcome", outcomeKindName(kind)}, {"success", success},
                                {"bytesSent", bytesSent},           {"seconds", seconds},
                                {"interrupted", interrupted}};
        // What the history names is what was read for sending, once a transfer read it.
        if (changedWhileSending) {
            ended["sha256"] = nullptr;
        } else if (!sentSha256.empty()) {
            ended["sha256"] = sentSha256;
        }
        outcome.record = recorder->ended(job, ended);
    }
    return outcome;
}

}  // namespace kestrova::cli
