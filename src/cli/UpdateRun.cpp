#include "cli/UpdateRun.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>

#include "cli/Commands.h"
#include "cli/CompletenessNote.h"
#include "cli/ImageGate.h"
#include "cli/LoadFirmwareFile.h"
#include "cli/TerminalHost.h"
#include "cli/TerminalProgress.h"
#include "cli/UpdateInterrupts.h"
#include "firmware/FileDigest.h"
#include "firmware/FirmwareValidation.h"
#include "history/HistoryPath.h"
#include "history/RunRecorder.h"
#include "io/VisaLibrary.h"
#include "platform/Clock.h"
#include "platform/ModuleLoader.h"
#include "platform/Terminal.h"
#include "update/Update.h"

namespace kestrova::cli {
namespace {

std::string absolutePath(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute.lexically_normal().string();
}

}  // namespace

UpdateOutcome runUpdateTarget(const UpdateRequest& request, UpdateInterrupts& interrupts,
                              std::ostream& err) {
    history::RunFacts facts;
    UpdateMessageBoxes boxes(err, request.flags, !request.flags.yes && !request.flags.confirmed);
    TerminalProgressWindows progress(err, platform::isTerminal(platform::StandardStream::error),
                                     [&interrupts] { return interrupts.abortConfirmed(); });
    FleetProgressChannel channel(request.progressEnd);
    if (channel.active()) progress.channel = &channel;
    channel.phase("checking");
    platform::SteadyClock clock;
    platform::SystemModuleLoader loader;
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
    std::optional<history::RunRecorder> recorder;
    bool proven = true;

    if (const int fileStatus = loadFirmwareFile(job, request.filePath, boxes); fileStatus != 0) {
        outcome.exitCode = fileStatus;
    } else if (!imageMayBeSent(request.filePath, job.header, request.sha256, boxes, result)) {
        outcome.exitCode = kExitFileRejected;
    } else if (!targetPresent(request.target, boxes)) {
        outcome.exitCode = kExitUsage;
    } else {
        // A fleet's child leaves the note to the fleet, which says it once.
        proven = request.progressEnd >= 0
                     ? completenessProven(job.header, request.sha256)
                     : noteCompleteness(err, job.header, request.sha256);
        facts.toolVersion = programRevision;
        facts.filePath = absolutePath(request.filePath);
        fileSha256Hex(request.filePath, facts.sha256);
        facts.updateMethod = job.header.updatemethod;
        facts.imageType = job.header.imagetype;
        facts.imagerev = job.header.imagerev;
        facts.interfaceName = request.target.interfaceName;
        facts.address = request.target.address;
        if (request.history) {
            recorder.emplace(history::historyFilePath(), facts, [&err](const std::string& why) {
                err << "kestrova-cli: the update history was not written: " << why << std::endl;
            });
            job.observer = &*recorder;
        }
        if (boxes.show({"Are you sure you want to update the unit?", "Confirm Firmware Update",
                        platform::Buttons::YesNo, platform::Icon::Question,
                        platform::Owner::ManualDetectPage}) != platform::Answer::Yes ||
            interrupts.quitRequested()) {
            result = texts::kCanceled;
        } else {
            ran = true;
            job.idle = false;
            const auto start = std::chrono::steady_clock::now();
            runUpdate(job, io::kLibraryVisa, request.target.interfaceName, request.target.address,
                      result);
            seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            job.idle = true;
        }
        if (result == texts::kSuccess) {
            outcome.exitCode = kExitUpdated;
        } else if (result == texts::kInterrupted && interrupts.abortConfirmed()) {
            outcome.exitCode = kExitInterrupted;
        } else {
            outcome.exitCode = kExitNotUpdated;
        }
    }
    io::setModuleLoader(nullptr);

    const bool success = outcome.exitCode == kExitUpdated;
    const bool interrupted = outcome.exitCode == kExitInterrupted ||
                             (result == texts::kCanceled && interrupts.quitSeen());
    const long long bytesSent = ran ? progress.bytesSent : 0;
    outcome.report = {{"success", success},
                      {"result", result},
                      {"filePath", request.filePath},
                      {"interfaceName", request.target.interfaceName},
                      {"address", request.target.address},
                      {"dialogs", boxes.toJson()},
                      {"bytesSent", bytesSent},
                      {"seconds", seconds},
                      {"interrupted", interrupted},
                      {"completenessProven", proven}};
    if (outcome.exitCode == kExitFileRejected || outcome.exitCode == kExitCannotOpen ||
        outcome.exitCode == kExitUsage)
        return outcome;

    if (recorder) {
        outcome.record = recorder->ended(job, {{"dialogs", boxes.toJson()},
                                               {"result", result},
                                               {"success", success},
                                               {"bytesSent", bytesSent},
                                               {"seconds", seconds},
                                               {"interrupted", interrupted}});
    }
    return outcome;
}

}  // namespace kestrova::cli
