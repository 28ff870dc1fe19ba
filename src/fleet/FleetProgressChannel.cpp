/*
 * Both ends of the progress event format. The child's FleetProgressChannel turns phases and byte
 * counts into small JSON objects and sends them, throttling the byte counts. The fleet's
 * takeFleetProgress pulls the waiting events and passes on only those that parseFleetProgress
 * accepts.
 */
#include "fleet/FleetProgressChannel.h"

#include <nlohmann/json.hpp>

namespace kestrova::cli {
namespace {

constexpr auto kBytesInterval = std::chrono::milliseconds(100);

bool knownPhase(const std::string& name) {
    return name == "checking" || name == "sending" || name == "finishing";
}

}  // namespace

void FleetProgressChannel::send(const std::string& text) {
    // Every send goes through this check, so a channel built without a usable end sends nothing.
    if (end_ >= 0) sendProgressEvent(end_, text);
}

void FleetProgressChannel::phase(const char* name) {
    send(nlohmann::json{{"phase", name}}.dump());
}

void FleetProgressChannel::bytes(long long sent, long long total) {
    if (end_ < 0) return;
    const auto now = std::chrono::steady_clock::now();
    // A count is dropped when less than 100 ms have passed since the last one sent, unless sent
    // has reached total, so the final count always goes out.
    if (now - lastBytes_ < kBytesInterval && sent < total) return;
    lastBytes_ = now;
    send(nlohmann::json{{"phase", "sending"}, {"sent", sent}, {"total", total}}.dump());
}

bool parseFleetProgress(const std::string& event, FleetProgress& progress) {
    if (event.size() > kFleetProgressMaxEvent) return false;
    const nlohmann::json object = nlohmann::json::parse(event, nullptr, false);
    if (!object.is_object()) return false;
    const auto phase = object.find("phase");
    // The phase must be one of the three known names; any other value rejects the whole event.
    if (phase == object.end() || !phase->is_string() || !knownPhase(phase->get<std::string>())) {
        return false;
    }
    FleetProgress read;
    read.phase = phase->get<std::string>();
    const auto sent = object.find("sent");
    const auto total = object.find("total");
    // sent and total come as a pair: one without the other, a non-integer or a negative value
    // rejects the event, while neither leaves both at -1.
    if (sent != object.end() || total != object.end()) {
        if (sent == object.end() || total == object.end() || !sent->is_number_integer() ||
            !total->is_number_integer()) {
            return false;
        }
        read.sent = sent->get<long long>();
        read.total = total->get<long long>();
        if (read.sent < 0 || read.total < 0) return false;
    }
    // progress is written only on success, so a rejected event leaves the caller's value as it
    // was.
    progress = std::move(read);
    return true;
}

void takeFleetProgress(ProgressEnd& fleet,
                       const std::function<void(const FleetProgress&)>& progressed) {
    std::string event;
    // The loop also stops as soon as the end is reset, since valid() then turns false.
    for (int i = 0; i < kFleetEventsPerWake && fleet.valid(); ++i) {
        const ProgressReceive received = receiveProgressEvent(fleet.get(), event);
        if (received == ProgressReceive::none) return;
        // At the channel's end the fleet's end is closed, so later polls skip it.
        if (received == ProgressReceive::closed) {
            fleet.reset();
            return;
        }
        FleetProgress progress;
        if (parseFleetProgress(event, progress)) progressed(progress);
    }
}

}  // namespace kestrova::cli
