/*
 * Keeps the verb's output level in one file-wide variable that the --quiet and --verbose callbacks
 * set and later calls read. Notices and verbose steps are routed by it. VerboseSteps sits between
 * the engine and the job: it writes a step line for each notable event, and forwards observer
 * calls and progress-window creation to the objects it wraps.
 */
#include "cli/OutputLevel.h"

#include <ostream>
#include <streambuf>

#include "cli/TerminalText.h"
#include "update/UpdateJob.h"

namespace kestrova::cli {
namespace {

// Set only by the flag callbacks during parsing; anything asked before parsing, or with neither
// flag, sees normal.
OutputLevel level = OutputLevel::normal;

// Reports every write as successful and keeps nothing, so a stream over it never enters a failed
// state.
class DropEverything final : public std::streambuf {
  protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize count) override { return count; }
};

}  // namespace

OutputLevel outputLevel() {
    return level;
}

void addOutputLevelOptions(CLI::App& app) {
    // An empty filter asks CLI11 for all subcommands, so only verbs added before this call get the
    // flags.
    for (CLI::App* verb : app.get_subcommands({})) {
        CLI::Option* quietFlag = verb->add_flag_callback(
            "--quiet", [] { level = OutputLevel::quiet; },
            "print only the outcome (errors still on standard error)");
        CLI::Option* verboseFlag = verb->add_flag_callback(
            "--verbose", [] { level = OutputLevel::verbose; },
            "say each step as it happens, on standard error");
        // CLI11 then refuses a command line that gives both flags.
        quietFlag->excludes(verboseFlag);
    }
}

std::ostream& notices(std::ostream& err) {
    // Built once on first use and alive until exit, so the returned reference stays valid for
    // every caller.
    static DropEverything nowhere;
    static std::ostream dropped(&nowhere);
    return quiet() ? dropped : err;
}

void step(std::ostream& err, const std::string& text) {
    if (!verbose()) return;
    err << "kestrova-cli: " << text << std::endl;
}

void VerboseSteps::report(const platform::Activity& activity) {
    switch (activity.kind) {
        case platform::Activity::Kind::Connecting:
            step(err_, "connecting to " + activity.resource + " (attempt " +
                           std::to_string(activity.attempt) + " of " +
                           std::to_string(activity.limit) + ")");
            return;
        case platform::Activity::Kind::FinishingUpdate:
            step(err_, "image sent; verifying");
            return;
        // Waiting for a block is not reported.
        case platform::Activity::Kind::AwaitingBlock:
            return;
    }
}

void VerboseSteps::identified(const std::string& manufacturer, const std::string& model,
                              const std::string& serial, const std::string& revision) {
    // What a unit says is shown as text, never as terminal control.
    step(err_, "identified " + terminalLine(manufacturer) + " " + terminalLine(model) +
                   ", serial " + terminalLine(serial) + ", revision " + terminalLine(revision));
}

void VerboseSteps::unitChangesBegin(const UpdateJob& job) {
    const IdentifiedUnit& unit = job.unitBefore;
    identified(unit.manufacturer, unit.model, unit.serial, unit.revision);
    step(err_, "checks passed; starting the update");
    // next_ may be null; when set, the earlier observer still receives unitChangesBegin, after
    // these lines are written.
    if (next_) next_->unitChangesBegin(job);
}

std::unique_ptr<platform::ProgressWindow> VerboseSteps::create() {
    step(err_, "sending the image");
    // Only the start of the transfer is reported; the window itself comes from windows_, which is
    // used unchecked and so must be non-null.
    return windows_->create();
}

}  // namespace kestrova::cli
