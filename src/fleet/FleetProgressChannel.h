#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "fleet/FleetProgressTransport.h"

namespace kestrova::cli {

// Where a target of a fleet run stands, as its process reports it to the fleet.
struct FleetProgress {
    // "checking" (file, connection, identity, compatibility), "sending" (the image blocks)
    // or "finishing" (after the last block).
    std::string phase;
    // Image bytes sent and in all while sending; -1 otherwise.
    long long sent = -1;
    long long total = -1;
};

// The child's end of the progress channel (see FleetProgressTransport), carrying one small
// JSON object per event. Sends never wait and never raise a signal: an event the fleet has no
// room for is dropped, as the next one supersedes it. Byte counts are sent at most every
// 100 ms, and always at the end of the image. With no channel (-1, or an end that is not the
// write end of a channel) nothing is sent.
class FleetProgressChannel {
  public:
    explicit FleetProgressChannel(std::intptr_t end = -1)
        : end_(progressEndUsable(end) ? end : -1) {}

    bool active() const { return end_ >= 0; }
    void phase(const char* name);
    void bytes(long long sent, long long total);

  private:
    void send(const std::string& text);

    std::intptr_t end_;
    std::chrono::steady_clock::time_point lastBytes_{};
};

// Reads one event as a child sent it; false for anything else (unknown phase, bad numbers).
bool parseFleetProgress(const std::string& event, FleetProgress& progress);

// Progress events read from one child per wake of the fleet, so that a chatty child cannot
// starve the rest.
inline constexpr int kFleetEventsPerWake = 64;

// Hands the well-formed events waiting at the fleet's end to `progressed`, at most
// kFleetEventsPerWake of them, without waiting; closes the end when the channel has ended.
void takeFleetProgress(ProgressEnd& fleet,
                       const std::function<void(const FleetProgress&)>& progressed);

}  // namespace kestrova::cli
