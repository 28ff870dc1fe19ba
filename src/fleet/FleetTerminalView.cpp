#include "fleet/FleetTerminalView.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

#include "cli/TerminalProgress.h"
#include "cli/TerminalText.h"
#include "platform/Terminal.h"

namespace kestrova::cli {
namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
// With no news the lines are still drawn again this often, so that their times go on.
constexpr auto kQuietRedrawInterval = std::chrono::seconds(1);
constexpr std::size_t kResultWidth = 11;
constexpr std::size_t kTimeWidth = 8;
// Columns kept after the target: a live line's "sending 100%  12.3 MB/s  0:12 left", and
// a table row's result, time and the start of its outcome.
constexpr int kLiveReserve = 38;
constexpr int kTableReserve = 45;

// Control characters (an instrument's reply, a name in a target list) must not move the
// cursor or change the terminal: each becomes '?'.
std::string printable(const std::string& text) {
    return terminalLine(text);
}

std::string cut(std::string text, int columns) {
    // The last column is left empty: writing there makes some terminals wrap.
    const std::size_t width = static_cast<std::size_t>(std::max(columns - 1, 1));
    if (text.size() > width) text.resize(width);
    return text;
}

std::string padded(const std::string& text, std::size_t width) {
    if (text.size() >= width) return text.substr(0, width);
    return text + std::string(width - text.size(), ' ');
}

// The target column: as wide as the longest name, unless that leaves less than `reserve`
// columns for the rest; never below a third of the width.
std::size_t targetColumn(std::size_t longest, int columns, int reserve) {
    const auto room = static_cast<std::size_t>(std::max({columns - reserve, columns / 3, 6}));
    return std::max<std::size_t>(std::min(longest, room), 6);
}

}  // namespace

TerminalSize outputTerminalSize() {
    TerminalSize size;
    int columns = 0;
    int rows = 0;
    if (platform::terminalSize(platform::StandardStream::output, columns, rows)) {
        size.columns = columns;
        size.rows = rows;
    }
    return size;
}

FleetTerminalView::FleetTerminalView(std::ostream& out, std::function<TerminalSize()> size)
    : out_(out), size_(std::move(size)) {}

void FleetTerminalView::started(std::size_t index, const std::string& target,
                                Clock::time_point now) {
    Line line;
    line.index = index;
    line.target = printable(target);
    line.progress.phase = "starting";
    line.started = now;
    lines_.push_back(std::move(line));
    changed_ = true;
}

void FleetTerminalView::progressed(std::size_t index, const FleetProgress& progress,
                                   Clock::time_point now) {
    for (Line& line : lines_) {
        if (line.index != index) continue;
        // The rate counts from the first figure, so that the wait before the first block
        // does not make it look slow.
        if (progress.sent >= 0 && line.progress.sent < 0) {
            line.sendingSince = now;
            line.sentAtStart = progress.sent;
        }
        line.progress = progress;
        changed_ = true;
    }
}

void FleetTerminalView::finished(std::size_t index) {
    const auto before = lines_.size();
    lines_.erase(std::remove_if(lines_.begin(), lines_.end(),
                                [index](const Line& line) { return line.index == index; }),
                 lines_.end());
    changed_ = changed_ || lines_.size() != before;
}

std::string FleetTerminalView::text(const Line& line, std::size_t targetWidth,
                                    Clock::time_point now) const {
    std::string shown = padded(line.target, targetWidth) + "  ";
    const FleetProgress& progress = line.progress;
    if (progress.phase != "sending" || progress.total < 0) {
        const double seconds = std::chrono::duration<double>(now - line.started).count();
        return shown + padded(progress.phase, 10) + clockText(seconds);
    }
    const long long percent =
        progress.total > 0 ? std::min(progress.sent * 100 / progress.total, 100LL) : 100;
    char figure[32];
    std::snprintf(figure, sizeof figure, "%3lld%%", percent);
    shown += "sending  " + std::string(figure);
    const double seconds = std::chrono::duration<double>(now - line.sendingSince).count();
    const long long moved = progress.sent - line.sentAtStart;
    if (seconds > 0 && moved > 0) {
        const double rate = static_cast<double>(moved) / seconds;
        shown += "  " + rateText(rate);
        if (progress.sent < progress.total) {
            shown += "  " + clockText(static_cast<double>(progress.total - progress.sent) / rate) +
                     " left";
        }
    }
    return shown;
}

void FleetTerminalView::redraw(Clock::time_point now, bool force) {
    if (!force && now - lastDraw_ < (changed_ ? kRedrawInterval : kQuietRedrawInterval)) return;
    if (!force && lines_.empty() && drawn_ == 0) return;
    const TerminalSize size = size_();
    std::size_t longest = 0;
    for (const Line& line : lines_) longest = std::max(longest, line.target.size());
    const std::size_t targetWidth = targetColumn(longest, size.columns, kLiveReserve);
    // One row stays free, so that the block never scrolls its own first line away.
    const std::size_t rows = static_cast<std::size_t>(std::max(size.rows - 1, 1));
    std::size_t shown = lines_.size();
    if (shown > rows) shown = rows - 1;

    std::string block;
    if (drawn_ > 0) block += "\r\x1b[" + std::to_string(drawn_) + "A";
    block += "\x1b[J";
    for (std::size_t i = 0; i < shown; ++i) {
        block += cut(text(lines_[i], targetWidth, now), size.columns) + "\n";
    }
    if (shown < lines_.size()) {
        block += cut("... and " + std::to_string(lines_.size() - shown) + " more running",
                     size.columns) +
                 "\n";
    }
    drawn_ = static_cast<int>(shown + (shown < lines_.size() ? 1 : 0));
    out_ << block << std::flush;
    lastDraw_ = now;
    changed_ = false;
}

void FleetTerminalView::clear() {
    if (drawn_ > 0) out_ << "\r\x1b[" << drawn_ << "A\x1b[J" << std::flush;
    drawn_ = 0;
    changed_ = true;
}

void printFleetSummary(std::ostream& out, int columns, const std::vector<FleetSummaryRow>& rows) {
    std::size_t longest = 6;
    for (const auto& row : rows) longest = std::max(longest, printable(row.target).size());
    const std::size_t targetWidth = targetColumn(longest, columns, kTableReserve);
    auto line = [&](const std::string& target, const std::string& result, const std::string& time,
                    const std::string& outcome) {
        const std::string right =
            time.size() < kTimeWidth ? std::string(kTimeWidth - time.size(), ' ') + time : time;
        out << cut(padded(target, targetWidth) + "  " + padded(result, kResultWidth) + right +
                       "  " + outcome,
                   columns)
            << "\n";
    };
    line("TARGET", "RESULT", "TIME", "OUTCOME");
    for (const auto& row : rows) {
        char time[32];
        std::snprintf(time, sizeof time, "%.1f s", row.seconds);
        line(printable(row.target), row.result, row.result == "not started" ? "-" : time,
             printable(row.outcome));
    }
}

}  // namespace kestrova::cli
