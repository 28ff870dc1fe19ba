#pragma once

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "fleet/FleetProgressChannel.h"
#include "platform/ProgressWindow.h"

namespace kestrova::cli {

// A transfer rate as the progress lines show it: "1.2 MB/s" or "850.0 kB/s".
std::string rateText(double bytesPerSecond);
// A span of time as minutes and seconds, "m:ss".
std::string clockText(double seconds);

// The transfer progress window of the command line. On a terminal: one line redrawn in place
// with a bar, the percentage, the rate and the time left. Otherwise: a plain line at every
// tenth of the image. Remembers the last figures for the --json summary. A window reports a
// confirmed cancel when cancelConfirmed (if given) says so.
class TerminalProgressWindows final : public platform::ProgressWindows {
  public:
    TerminalProgressWindows(std::ostream& out, bool terminal,
                            std::function<bool()> cancelConfirmed = {})
        : out_(out), terminal_(terminal), cancelConfirmed_(std::move(cancelConfirmed)) {}

    std::unique_ptr<platform::ProgressWindow> create() override;

    // Image characters the instrument accepted in the last transfer.
    long long bytesSent = 0;
    // When set, each window also reports its start, its bytes and its end there.
    FleetProgressChannel* channel = nullptr;

  private:
    std::ostream& out_;
    bool terminal_;
    std::function<bool()> cancelConfirmed_;
};

}  // namespace kestrova::cli
