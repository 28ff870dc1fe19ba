#include "cli/UpdateRun.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <ostream>

#include "cli/Commands.h"
#include "cli/IdentityJson.h"
#include "cli/ImageGate.h"
#include "cli/LoadFirmwareFile.h"
#include "cli/RunnerIdentity.h"
#include "cli/TerminalHost.h"
#include "cli/TerminalProgress.h"
#include "cli/UpdateInterrupts.h"
#include "cli/ImageReportJson.h"

#include "cli/VisaTrace.h"
#include "firmware/FileDigest.h"
#include "firmware/FirmwareValidation.h"
#include "io/VisaLibrary.h"
#include "platform/Clock.h"
#include "platform/ModuleLoader.h"
#include "platform/Terminal.h"
#include "update/Update.h"
#include "version/Version.h"

namespace kestrova::cli {
namespace {

std::string utcTimeText(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
#ifdef _WIN32
    gmtime_s(&utc, &seconds);
#else
    gmtime_r(&seconds, &utc);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

// The file as it was read for this run: what the history names.
struct FileFacts {
    std::string path;
    std::string sha256;
    std::string updateMethod;
    std::string imageType;
    std::string imagerev;
};

}  // namespace

UpdateOutcome runUpdateTarget(const UpdateRequest& request, UpdateInterrupts& interrupts,
                              std::ostream& err) {
    const auto startedAt = std::chrono::system_clock::now();
    UpdateMessageBoxes boxes(err, request.flags, !request.flags.yes && !request.flags.confirmed);
    TerminalProgressWindows progress(err, platform::isTerminal(platform::StandardStream::error),
                                     [&interrupts] { return interrupts.abortConfirmed(); });
    FleetProgressChannel channel(request.progressEnd);
    if (channel.active()) progress.channel = &channel;
    channel.phase("checking");
    platform::SteadyClock clock;
    TracingModuleLoader loader;
    NoWaitCursor cursor;
    CommandLineProgramInfo program(request.flags.bypass);
    platform::Platform host;
    host.messageBoxes = &boxes;
    host.progressWindows = &progress;
    host.pump = &interrupts;
    host.clock = &clock;
    host.moduleLoader = &loader;
    host.waitCursor = &cursor;
    host.program = &program;
    io::setModuleLoader(&loader);

    UpdateJob job(host);
    job.commMethod = request.target.commMethod;
    UpdateOutcome outcome;
    std::string result;
    bool ran = false;
    double seconds = 0.0;
    FileFacts file;

    OutcomeKind kind = OutcomeKind::Refused;
    if (const int fileStatus = loadFirmwareFile(job, request.filePath, boxes); fileStatus != 0) {
        outcome.exitCode = fileStatus;
    } else if (!imageMayBeSent(job, request.sha256, boxes, result)) {
        outcome.exitCode = kExitFileRejected;
    } else if (!targetPresent(request.target, boxes)) {
        outcome.exitCode = kExitUsage;
    } else {
        printImageWarnings(err, job.image.report());
        file = {absolutePath(request.filePath), job.image.sha256(), job.header.updatemethod,
                job.header.imagetype, job.header.imagerev};
        if (boxes.show({"Are you sure you want to update the unit?", "Confirm Firmware Update",
                        platform::Buttons::YesNo, platform::Icon::Question,
                        platform::Owner::ManualDetectPage,
                        platform::Question::ConfirmUpdate}) != platform::Answer::Yes ||
            interrupts.quitRequested()) {
            result = texts::kCanceled;
            kind = OutcomeKind::Cancelled;
        } else {
            ran = true;
            job.idle = false;
            const auto start = std::chrono::steady_clock::now();
            const UpdateResult engine = runUpdate(job, io::kLibraryVisa,
                                                  request.target.interfaceName,
                                                  request.target.address);
            result = engine.text;
            kind = engine.kind;
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            job.idle = true;
            // What the history names is what was read for sending, once a transfer read it.
            if (!job.image.sentSha256().empty()) file.sha256 = job.image.sentSha256();
        }
        if (kind == OutcomeKind::Succeeded) {
            outcome.exitCode = kExitUpdated;
        } else if (kind == OutcomeKind::Interrupted && interrupts.abortConfirmed()) {
            outcome.exitCode = kExitInterrupted;
        } else {
            outcome.exitCode = kExitNotUpdated;
        }
    }
    io::setModuleLoader(nullptr);

    const bool success = outcome.exitCode == kExitUpdated;
    const bool interrupted = outcome.exitCode == kExitInterrupted ||
                             (kind == OutcomeKind::Cancelled && interrupts.quitSeen());
    const long long bytesSent = ran ? progress.bytesSent : 0;
    outcome.report = {{"success", success},
                      {"outcome", outcomeKindName(kind)},
                      {"result", result},
                      {"filePath", request.filePath},
                      {"interfaceName", request.target.interfaceName},
                      {"address", request.target.address},
                      {"dialogs", boxes.toJson()},
                      {"warnings", job.image.checked() ? nlohmann::json(job.image.report().warnings)
                                                       : nlohmann::json::array()},

                      {"unit", identityToJson(job.unitBefore)},
                      {"revisionAfter", job.revisionAfter.empty()
                                            ? nlohmann::json()
                                            : nlohmann::json(job.revisionAfter)},
                      {"sha256", file.sha256.empty() ? nlohmann::json() : nlohmann::json(file.sha256)},
                      {"bytesSent", bytesSent},
                      {"seconds", seconds},
                      {"interrupted", interrupted}};
    if (outcome.exitCode == kExitFileRejected || outcome.exitCode == kExitCannotOpen ||
        outcome.exitCode == kExitUsage)
        return outcome;

    outcome.record = {
        {"startTime", utcTimeText(startedAt)},
        {"endTime", utcTimeText(std::chrono::system_clock::now())},
        // The revision of the file format this program reads, and the program's own version.
        {"utilityRevision", programRevision},
        {"programVersion", version::versionText()},
        {"station", stationName()},
        {"operator", operatorLoginName()},
        {"filePath", file.path},
        {"sha256", file.sha256},
        {"updateMethod", file.updateMethod},
        {"imageType", file.imageType},
        {"imagerev", file.imagerev},
        {"target",
         {{"interfaceName", request.target.interfaceName}, {"address", request.target.address}}},
        {"unitBefore", identityToJson(job.unitBefore)},
        {"revisionAfter",
         job.revisionAfter.empty() ? nlohmann::json() : nlohmann::json(job.revisionAfter)},
        {"dialogs", boxes.toJson()},
        {"result", result},
        {"outcome", outcomeKindName(kind)},
        {"success", success},
        {"bytesSent", bytesSent},
        {"seconds", seconds},
        {"interrupted", interrupted},
    };
    return outcome;
}

}  // namespace kestrova::cli
