#pragma once

#include <chrono>
#include <string>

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

// The largest event a child sends; anything longer is no event.
inline constexpr std::size_t kFleetProgressMaxEvent = 256;

// The child's end of the progress channel: a socket (a sequenced-packet pair from the fleet
// process) carrying one small JSON object per event. Sends never block and never raise
// SIGPIPE: an event the fleet has no room for is dropped, as the next one supersedes it.
// Byte counts are sent at most every 100 ms, and always at the end of the image. With no
// channel (fd -1) nothing is sent.
class FleetProgressChannel {
  public:
    explicit FleetProgressChannel(int fd = -1) : fd_(fd) {}

    bool active() const { return fd_ >= 0; }
    void phase(const char* name);
    void bytes(long long sent, long long total);

  private:
    void send(const std::string& text);

    int fd_;
    std::chrono::steady_clock::time_point lastBytes_{};
};

// Reads one event as a child sent it; false for anything else (unknown phase, bad numbers).
bool parseFleetProgress(const std::string& event, FleetProgress& progress);

}  // namespace kestrova::cli
