#pragma once

#include <CLI/CLI.hpp>
#include <iosfwd>
#include <memory>
#include <string>

#include "platform/ActivityReport.h"
#include "platform/ProgressWindow.h"
#include "update/RunObserver.h"

namespace kestrova::cli {

// How much a verb says besides its outcome: --quiet only the outcome (errors still on standard
// error), --verbose each step as it happens, on standard error so that --json output stays
// one object.
enum class OutputLevel { quiet, normal, verbose };

OutputLevel outputLevel();
inline bool quiet() {
    return outputLevel() == OutputLevel::quiet;
}
inline bool verbose() {
    return outputLevel() == OutputLevel::verbose;
}

// Adds --quiet and --verbose, which exclude each other, to every verb of `app`.
void addOutputLevelOptions(CLI::App& app);

// `err` for what is neither the outcome nor an error (progress, notes, warnings), or a stream
// that drops everything under --quiet.
std::ostream& notices(std::ostream& err);

// Under --verbose, writes "kestrova-cli: TEXT" on `err`.
void step(std::ostream& err, const std::string& text);

// Says each step of a connection and an update under --verbose: the connection's attempts
// (as the engine's activity report), the unit identified and the checks passed (as the job's
// observer, before the first command that changes the unit, handing on to `next`), the
// image's transfer (as the progress windows, around `windows`) and its end.
class VerboseSteps final : public platform::ActivityReport,
                           public RunObserver,
                           public platform::ProgressWindows {
  public:
    VerboseSteps(std::ostream& err, RunObserver* next, platform::ProgressWindows* windows)
        : err_(err), next_(next), windows_(windows) {}

    void report(const platform::Activity& activity) override;
    void unitChangesBegin(const UpdateJob& job) override;
    std::unique_ptr<platform::ProgressWindow> create() override;

    // The observer the job had before (the history's recorder), told in turn.
    void handOnTo(RunObserver* next) { next_ = next; }

    // "identified MANUFACTURER MODEL, serial S, revision R" once a unit answered.
    void identified(const std::string& manufacturer, const std::string& model,
                    const std::string& serial, const std::string& revision);

  private:
    std::ostream& err_;
    RunObserver* next_;
    platform::ProgressWindows* windows_;
};

}  // namespace kestrova::cli
