/*
 * Turns a finished child's captured output into its FleetOutcome. startOutcomes lays out one empty
 * outcome per target. finishOutcome later fills one from the child's standard output, standard
 * error and exit status. It keeps the report only when the output parses as a JSON object, and
 * otherwise writes a failure text.
 */
#include "fleet/FleetOutcome.h"

namespace kestrova::cli {
namespace {

// Only the last 2000 characters of standard error are searched for its last line.
constexpr std::size_t kErrorTail = 2000;

// Example: "a\nerror: timeout\n " loses its trailing newline and space and yields "error:
// timeout"; text with no newline comes back whole, and empty text stays empty.
std::string lastLines(const std::string& text) {
    std::string tail = text.size() > kErrorTail ? text.substr(text.size() - kErrorTail) : text;
    while (!tail.empty() && (tail.back() == '\n' || tail.back() == '\r' || tail.back() == ' '))
        tail.pop_back();
    const std::size_t newline = tail.rfind('\n');
    return newline == std::string::npos ? tail : tail.substr(newline + 1);
}

}  // namespace

std::vector<FleetOutcome> startOutcomes(const std::vector<FleetTarget>& targets) {
    std::vector<FleetOutcome> outcomes(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        outcomes[i].index = i;
        outcomes[i].target = targets[i].name;
    }
    return outcomes;
}

void finishOutcome(const std::string& outText, const std::string& errText, int exitCode,
                   const std::string& abnormalEnd, FleetOutcome& outcome) {
    outcome.started = true;
    // The non-throwing parse gives a discarded value on bad text, which is not an object, so the
    // report stays null.
    nlohmann::json report = nlohmann::json::parse(outText, nullptr, false);
    if (report.is_object()) outcome.report = std::move(report);
    outcome.exitCode = exitCode;
    if (!abnormalEnd.empty()) {
        outcome.failure = abnormalEnd;
    } else if (!outcome.report.is_object()) {
        outcome.failure = "kestrova-cli ended with exit status " + std::to_string(exitCode) +
                          " and printed no report";
    }
    if (!outcome.failure.empty()) {
        const std::string last = lastLines(errText);
        if (!last.empty()) outcome.failure += ": " + last;
    }
}

}  // namespace kestrova::cli
