#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "fleet/FleetProgressChannel.h"

namespace kestrova::cli {

struct TerminalSize {
    int columns = 80;
    int rows = 24;
};

// The size of the terminal on standard output, or 80 x 24 when it has none.
TerminalSize outputTerminalSize();

// The live part of a fleet run on a terminal: one line per running target (target, phase or
// percentage, rate, time left), redrawn in place under whatever was printed before. Lines
// are cut to the terminal's width, and when more targets run than the terminal has rows the
// last line counts the ones not shown. Times come from the caller, so that a test can script
// them.
class FleetTerminalView {
  public:
    using Clock = std::chrono::steady_clock;

    FleetTerminalView(std::ostream& out, std::function<TerminalSize()> size);

    void started(std::size_t index, const std::string& target, Clock::time_point now);
    void progressed(std::size_t index, const FleetProgress& progress, Clock::time_point now);
    void finished(std::size_t index);
    // Draws the lines again when something changed and the last drawing is 100 ms old, when
    // the last drawing is a second old (the times go on), or at once with force.
    void redraw(Clock::time_point now, bool force = false);
    // Removes the lines, leaving the cursor where the first one was.
    void clear();

  private:
    struct Line {
        std::size_t index = 0;
        std::string target;
        FleetProgress progress;
        Clock::time_point started{};
        Clock::time_point sendingSince{};
        long long sentAtStart = 0;
    };

    std::string text(const Line& line, std::size_t targetWidth, Clock::time_point now) const;

    std::ostream& out_;
    std::function<TerminalSize()> size_;
    std::vector<Line> lines_;
    int drawn_ = 0;
    bool changed_ = false;
    Clock::time_point lastDraw_{};
};

// One row of the table a fleet run prints on a terminal at its end.
struct FleetSummaryRow {
    std::string target;
    // "ok", "failed", "interrupted" or "not started".
    std::string result;
    double seconds = 0.0;
    // The outcome text, on one line.
    std::string outcome;
};

// The table: a heading, one row per target in columns (the outcome cut to the width).
void printFleetSummary(std::ostream& out, int columns, const std::vector<FleetSummaryRow>& rows);

}  // namespace kestrova::cli
