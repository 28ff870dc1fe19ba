/*
 * Prints transfer progress for the command line. create hands the engine a TerminalProgressWindow
 * that borrows the factory's stream, bytesSent and cancel callback by reference, so the factory
 * must outlive every window it makes. A window prints its title on show. On each setProgressBytes
 * it either redraws one carriage-return line at most every 100 ms or prints a line at each new
 * tenth. On destruction, and only if it was shown, it draws the last state and a byte summary. A
 * FleetProgressChannel, when set, gets the same phases and byte counts.
 */
#include "cli/TerminalProgress.h"

#include <cstdio>
#include <ostream>
#include <string>

namespace kestrova::cli {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kBarWidth = 30;

}  // namespace

std::string rateText(double bytesPerSecond) {
    char text[32];
    if (bytesPerSecond >= 1e6) {
        std::snprintf(text, sizeof text, "%.1f MB/s", bytesPerSecond / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.1f kB/s", bytesPerSecond / 1e3);
    }
    return text;
}

std::string clockText(double seconds) {
    // Rounded to whole seconds: 125.6 gives 126, printed as "2:06".
    const long total = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", total / 60, total % 60);
    return text;
}

namespace {

class TerminalProgressWindow final : public platform::ProgressWindow {
  public:
    TerminalProgressWindow(std::ostream& out, bool terminal, long long& bytesSent,
                           const std::function<bool()>& cancelConfirmed,
                           FleetProgressChannel* channel)
        : out_(out),
          terminal_(terminal),
          bytesSent_(bytesSent),
          cancelConfirmed_(cancelConfirmed),
          channel_(channel) {
        // Each new transfer starts the shared count at zero.
        bytesSent_ = 0;
    }

    ~TerminalProgressWindow() override {
        if (!shown_) return;
        if (channel_) channel_->phase("finishing");
        if (terminal_) {
            draw();
            out_ << "\n";
        }
        out_ << "transfer ended: " << sent_ << " of " << total_ << " bytes" << std::endl;
    }

    void setTitle(const std::string& title) override { title_ = title; }
    void showControl(int, bool) override {}
    void show() override {
        shown_ = true;
        start_ = Clock::now();
        if (channel_) channel_->phase("sending");
        out_ << title_ << std::endl;
    }
    void setPosition(int) override {}
    bool cancelConfirmed() const override { return cancelConfirmed_ && cancelConfirmed_(); }

    void setProgressBytes(long long sent, long long total) override {
        sent_ = sent;
        total_ = total;
        bytesSent_ = sent;
        if (channel_) channel_->bytes(sent, total);
        if (terminal_) {
            const auto now = Clock::now();
            // Skipped when the last draw was under 100 ms ago, except for the final call with sent
            // equal to total, so the finished bar always shows.
            if (now - lastDraw_ < kRedrawInterval && sent < total) return;
            lastDraw_ = now;
            draw();
        } else {
            // Example: 450 of 1000 bytes is tenth 4; a line is printed only when the tenth
            // changes, and lastTenth_ starting at -1 makes the first call print. A zero total
            // counts as done.
            const int tenth = total > 0 ? static_cast<int>(sent * 10 / total) : 10;
            if (tenth == lastTenth_) return;
            lastTenth_ = tenth;
            out_ << "progress " << percent() << "% (" << sent << " of " << total << " bytes)"
                 << std::endl;
        }
    }

  private:
    int percent() const {
        if (total_ <= 0) return 100;
        // Capped at 100 for a sent count above total.
        return static_cast<int>(std::min<long long>(sent_ * 100 / total_, 100));
    }

    void draw() {
        const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
        const double rate = seconds > 0 ? static_cast<double>(sent_) / seconds : 0.0;
        // Example: 45% fills 45 * 30 / 100 = 13 of the 30 cells.
        const int filled = percent() * kBarWidth / 100;
        std::string line = "\r[" + std::string(filled, '#') + std::string(kBarWidth - filled, '.') +
                           "] " + std::to_string(percent()) + "%  " + rateText(rate);
        if (rate > 0 && sent_ < total_) {
            line += "  " + clockText(static_cast<double>(total_ - sent_) / rate) + " left";
        } else {
            line += "  " + clockText(seconds) + " total";
        }
        // The trailing blanks cover leftovers of a longer earlier line, since \r only moves the
        // cursor back.
        out_ << line << "   " << std::flush;
    }

    std::ostream& out_;
    bool terminal_;
    long long& bytesSent_;
    const std::function<bool()>& cancelConfirmed_;
    FleetProgressChannel* channel_;
    std::string title_;
    bool shown_ = false;
    long long sent_ = 0;
    long long total_ = 0;
    int lastTenth_ = -1;
    Clock::time_point start_{};
    Clock::time_point lastDraw_{};
};

}  // namespace

std::unique_ptr<platform::ProgressWindow> TerminalProgressWindows::create() {
    return std::make_unique<TerminalProgressWindow>(out_, terminal_, bytesSent, cancelConfirmed_,
                                                    channel);
}

}  // namespace kestrova::cli
