#pragma once

#include <CLI/CLI.hpp>
#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/CheckedImage.h"
#include "cli/TargetOptions.h"
#include "fleet/FleetRun.h"
#include "fleet/FleetTerminalView.h"
#include "platform/MessageBoxes.h"

namespace kestrova::cli {

// --parallel N, as `update` and `check` take it for several targets.
void addParallelOption(CLI::App* command, int& parallel);

// --progress-fd N (Linux) or --progress-handle N (Windows), hidden: the end of the channel on
// which a fleet's child reports its progress, a descriptor or a handle value.
void addProgressChannelOption(CLI::App* command, long long& end);

// The file check every target would repeat, done once before a fleet starts: the header and
// the image (and the SHA-256 when expectedSha256 is given). 0 when the file may be sent, with
// the file's SHA-256 in digest, which each target is given so that it sends those bytes or
// none; otherwise the exit status (2 rejected, 66 not opened), the reason shown through boxes.
// When checked is given, it receives what the targets need to skip a pass of their own.
int checkFleetFile(const std::string& filePath, const std::string& expectedSha256,
                   platform::MessageBoxes& boxes, std::string& digest,
                   CheckedImage* checked = nullptr);

// What a fleet run prints when checkFleetFile refused the file (status 2 or 66): "rejected"
// or "not opened", or with json one object with no targets and the dialogs shown.
void printFleetFileRefusal(std::ostream& out, int status, bool json, const nlohmann::json& dialogs);

// The targets of a fleet run from the options; false with the exit status (64 or 66) and a
// message on standard error when the list cannot be used.
bool fleetTargets(const TargetOptions& options, std::vector<FleetTarget>& targets, int& exitCode);

// Prints what came of a fleet run, as it ends: "TARGET: RESULT" lines as each target ends
// (standard output, unless json) and at the end either a summary line or, with json, one
// object {"targets": [{"target", "exitCode", "success", "result", "report", "progress"}],
// "totals"}, `progress` being the last phase the child reported and the last byte counts
// ({"phase", "sent", "total"}), or null when it reported none.
// On a terminal (showLive) the lines give way to one live line per running target and, at
// the end, a table of every target and the totals. `resultText` turns a child's report into
// its one-line result. print returns the exit status: 0 when every target succeeded,
// otherwise 1.
class FleetReport final : public FleetObserver {
  public:
    FleetReport(std::ostream& out, bool json,
                std::function<std::string(const nlohmann::json&)> resultText);

    // Draws the run live for a terminal of the given size; `targets` are the names in order.
    void showLive(std::vector<std::string> targets, std::function<TerminalSize()> size);

    void started(std::size_t index) override;
    void progressed(std::size_t index, const FleetProgress& progress) override;
    void finished(const FleetOutcome& outcome) override;
    void tick() override;
    int print(const std::vector<FleetOutcome>& outcomes);

  private:
    std::string resultOf(const FleetOutcome& outcome) const;
    nlohmann::json progressOf(std::size_t index) const;
    void printTable(const std::vector<FleetOutcome>& outcomes, int succeeded, int notStarted);

    std::ostream& out_;
    bool json_;
    std::function<std::string(const nlohmann::json&)> resultText_;
    std::vector<std::string> targets_;
    std::function<TerminalSize()> size_;
    std::unique_ptr<FleetTerminalView> view_;
    // By target index: the last phase reported and the last byte counts.
    std::vector<FleetProgress> reported_;
    std::chrono::steady_clock::time_point start_{};
};

// Shows the report live when standard output is a terminal and the output is not JSON.
void showLiveOnTerminal(FleetReport& report, bool json, const std::vector<FleetTarget>& targets);

}  // namespace kestrova::cli
