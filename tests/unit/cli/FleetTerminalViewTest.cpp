/*
 * Tests the live fleet view and its end summary by replaying their bytes through Screen, a small
 * terminal model, and comparing the lines a user would see. The view is fed started, progressed
 * and finished calls with explicit time points, and redraw writes its block of per-target lines
 * over the previous one. A size callback lets a test shrink the terminal between redraws.
 * printFleetSummary is checked for its column layout, for cutting outcomes to the width, and for
 * showing control characters from names and outcomes as '?'.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "fleet/FleetTerminalView.h"

namespace kestrova::cli {
namespace {

using namespace std::chrono_literals;
using Clock = FleetTerminalView::Clock;

// What a terminal shows after the bytes written to it: interprets the carriage return, the
// newline, cursor up (ESC [ n A) and erase to the end of the screen (ESC [ J), the only
// controls the live view may use. Any other control character is a fault of the view.
class Screen {
  public:
    // Walks the bytes once with a row and column cursor. Printable characters overwrite in place,
    // so the result is what stays visible after every redraw.
    explicit Screen(const std::string& bytes) {
        lines_.emplace_back();
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const char c = bytes[i];
            if (c == '\r') {
                column_ = 0;
            } else if (c == '\n') {
                ++row_;
                column_ = 0;
                if (row_ == lines_.size()) lines_.emplace_back();
            } else if (c == '\x1b') {
                // A sequence is ESC, one more byte, digits and a final letter. So i + 2 is where
                // the digits begin, and an empty count means 1.
                std::size_t end = i + 2;
                while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) {
                    ++end;
                }
                const std::string count = bytes.substr(i + 2, end - i - 2);
                if (bytes[end] == 'A') {
                    // Cursor up stops at row 0: ESC [5A on row 2 lands on row 0 instead of
                    // wrapping the unsigned row.
                    row_ -= std::min<std::size_t>(row_, count.empty() ? 1 : std::stoul(count));
                } else if (bytes[end] == 'J') {
                    // Erase cuts the current line at the cursor and drops every line below it, as
                    // a redraw needs before writing its new block.
                    lines_[row_].resize(column_);
                    lines_.resize(row_ + 1);
                } else {
                    ADD_FAILURE() << "unexpected control sequence at " << i;
                }
                // Leaves i on the final letter, and the loop's ++i steps past it.
                i = end;
            } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                ADD_FAILURE() << "control character " << int(c) << " reached the terminal";
            } else {
                std::string& line = lines_[row_];
                // Writing past the line's end pads it with spaces first. After \r, an old, longer
                // line keeps its tail unless the view erases it.
                if (line.size() <= column_) line.resize(column_ + 1, ' ');
                line[column_++] = c;
            }
        }
        // The row the cursor is on is where the next output goes, not a line of the view.
        if (lines_.back().empty()) lines_.pop_back();
    }
    std::vector<std::string> lines() const { return lines_; }

  private:
    std::vector<std::string> lines_;
    std::size_t row_ = 0;
    std::size_t column_ = 0;
};

FleetProgress sending(long long sent, long long total) {
    FleetProgress progress;
    progress.phase = "sending";
    progress.sent = sent;
    progress.total = total;
    return progress;
}

TEST(FleetTerminalView, EachRunningTargetHasOneLineRedrawnInPlace) {
    std::ostringstream out;
    out << "Are you sure?\n";
    // The line written before the view stands for earlier output, which every redraw and clear
    // must leave in place above the view.
    FleetTerminalView view(out, [] { return TerminalSize{80, 20}; });
    const Clock::time_point t0{};
    view.started(0, "TCPIP0::10.0.0.1::hislip0::INSTR", t0);
    view.started(1, "rack-b", t0);
    view.started(2, "rack-c", t0);
    view.redraw(t0, true);
    view.progressed(1, {"checking", -1, -1}, t0 + 1s);
    view.progressed(0, sending(0, 4'000'000), t0 + 1s);
    view.progressed(0, sending(1'000'000, 4'000'000), t0 + 2s);
    // Target 2 is finished before the redraw, so only two target lines remain.
    view.finished(2);
    view.redraw(t0 + 2s);

    const auto lines = Screen(out.str()).lines();
    ASSERT_EQ(lines.size(), 3u) << out.str();
    EXPECT_EQ(lines[0], "Are you sure?");
    // 1,000,000 of 4,000,000 bytes is 25%. The 1,000,000 bytes between t0+1s and t0+2s give 1.0
    // MB/s, and the remaining 3,000,000 bytes at that rate give 0:03.
    EXPECT_EQ(lines[1], "TCPIP0::10.0.0.1::hislip0::INSTR  sending   25%  1.0 MB/s  0:03 left");
    // rack-b shows 0:02, the time since it started at t0. Trailing padding is trimmed before the
    // comparison.
    EXPECT_EQ(lines[2].substr(0, lines[2].find_last_not_of(' ') + 1),
              "rack-b                            checking  0:02");
    // Clear erases the view's lines and leaves only the text written before it.
    view.clear();
    EXPECT_EQ(Screen(out.str()).lines(), std::vector<std::string>{"Are you sure?"});
}

// More targets than rows: lines that scrolled off could never be redrawn in place.
TEST(FleetTerminalView, TheViewFitsTheTerminal) {
    std::ostringstream out;
    TerminalSize size{30, 6};
    FleetTerminalView view(out, [&size] { return size; });
    const Clock::time_point t0{};
    for (std::size_t i = 0; i < 10; ++i) {
        view.started(i, "TCPIP0::10.0.0." + std::to_string(i) + "::hislip0::INSTR", t0);
    }
    view.redraw(t0, true);
    size = {30, 4};
    // The second redraw sees four rows and must replace the taller first block without leaving
    // lines that scrolled off.
    view.redraw(t0 + 1s, true);
    const auto lines = Screen(out.str()).lines();
    ASSERT_EQ(lines.size(), 3u) << out.str();
    // The four-row terminal gets three lines: two targets and a line counting the other eight.
    // Each line is shorter than the 30 columns.
    EXPECT_EQ(lines.back(), "... and 8 more running");
    for (const auto& line : lines) EXPECT_LT(line.size(), 30u) << line;
}

TEST(FleetTerminalView, NamesAndOutcomesCannotDriveTheTerminal) {
    std::ostringstream out;
    FleetTerminalView view(out, [] { return TerminalSize{80, 24}; });
    view.started(0, "evil\x1b[2J\rname", Clock::time_point{});
    view.redraw(Clock::time_point{}, true);
    printFleetSummary(out, 80, {{"evil\x1b[2J", "failed", 1.25, "refused:\x1b]0;owned\x07 bad"}});
    const auto lines = Screen(out.str()).lines();
    ASSERT_EQ(lines.size(), 3u) << out.str();
    // The ESC and \r in the name each show as '?', so the name cannot clear the screen or move the
    // cursor.
    EXPECT_EQ(lines[0].substr(0, 14), "evil?[2J?name ");
    EXPECT_EQ(lines[1].substr(0, 16), "TARGET    RESULT");
    // The time 1.25 is printed as 1.2 s, and the ESC and BEL inside the outcome also show as '?'.
    EXPECT_NE(lines[2].find("failed        1.2 s  refused:?]0;owned? bad"), std::string::npos)
        << lines[2];
}

TEST(FleetTerminalView, TheSummaryCutsLongOutcomesToTheWidth) {
    std::ostringstream out;
    printFleetSummary(
        out, 50,
        {{"rack-a", "ok", 0.31, "The firmware update was successful."},
         {"rack-b", "not started", 0.0, "not started: the fleet run was interrupted"}});
    const auto lines = Screen(out.str()).lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "TARGET  RESULT         TIME  OUTCOME");
    // OUTCOME starts at column 29, so at width 50 the outcome keeps 20 characters and the line is
    // 49 long.
    EXPECT_EQ(lines[1], "rack-a  ok            0.3 s  The firmware update ");
    // A time of 0.0 is shown as "-", right-aligned under TIME.
    EXPECT_EQ(lines[2], "rack-b  not started       -  not started: the fle");
}

}  // namespace
}  // namespace kestrova::cli
