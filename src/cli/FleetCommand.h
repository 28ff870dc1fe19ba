#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/FleetRun.h"
#include "cli/TargetOptions.h"
#include "platform/MessageBoxes.h"

namespace kestrova::cli {

// --parallel N, as `update` and `check` take it for several targets.
void addParallelOption(CLI::App* command, int& parallel);

// The file check every target would repeat, done once before a fleet starts: the header and
// the image (and the SHA-256 when expectedSha256 is given). 0 when the file may be sent;
// otherwise the exit status (2 rejected, 66 not opened), the reason shown through boxes.
int checkFleetFile(const std::string& filePath, const std::string& expectedSha256,
                   platform::MessageBoxes& boxes);

// What a fleet run prints when checkFleetFile refused the file (status 2 or 66): "rejected"
// or "not opened", or with json one object with no targets and the dialogs shown.
void printFleetFileRefusal(std::ostream& out, int status, bool json, const nlohmann::json& dialogs);

// The targets of a fleet run from the options; false with the exit status (64 or 66) and a
// message on standard error when the list cannot be used.
bool fleetTargets(const TargetOptions& options, std::vector<FleetTarget>& targets,
                  int& exitCode);

// Prints what came of a fleet run, as it ends: "TARGET: RESULT" lines as each target ends
// (standard output, unless json) and at the end either a summary line or, with json, one
// object {"targets": [{"target", "exitCode", "success", "result", "report"}], "totals"}.
// `resultText` turns a child's report into its one-line result. Returns the exit status:
// 0 when every target succeeded, otherwise 1.
class FleetReport {
  public:
    FleetReport(std::ostream& out, bool json,
                std::function<std::string(const nlohmann::json&)> resultText);

    void finished(const FleetOutcome& outcome);
    int print(const std::vector<FleetOutcome>& outcomes);

  private:
    std::string resultOf(const FleetOutcome& outcome) const;

    std::ostream& out_;
    bool json_;
    std::function<std::string(const nlohmann::json&)> resultText_;
};

}  // namespace kestrova::cli
