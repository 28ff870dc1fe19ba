/*
 * Sends and reads the small progress events a fleet child passes to its parent. The child side
 * writes one JSON object per event without blocking and lets through at most one byte count per
 * 100 ms. The parent side accepts only an object with a known phase and, when counts are present,
 * both of them as non-negative integers.
 */
#include "cli/FleetProgressChannel.h"

#ifndef _WIN32
#include <sys/socket.h>
#endif

#include <nlohmann/json.hpp>

namespace kestrova::cli {
namespace {

constexpr auto kBytesInterval = std::chrono::milliseconds(100);

bool knownPhase(const std::string& name) {
    return name == "checking" || name == "sending" || name == "finishing";
}

}  // namespace

void FleetProgressChannel::send(const std::string& text) {
    if (fd_ < 0) return;
#ifdef _WIN32
    // The Windows fleet gives its children no progress channel: nothing to send to.
    (void)text;
#else
    // MSG_DONTWAIT: a fleet that is slow to read costs this event, never the update's time.
    [[maybe_unused]] const ssize_t n =
        ::send(fd_, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
#endif
}

void FleetProgressChannel::phase(const char* name) {
    send(nlohmann::json{{"phase", name}}.dump());
}

void FleetProgressChannel::bytes(long long sent, long long total) {
    if (fd_ < 0) return;
    const auto now = std::chrono::steady_clock::now();
    // A count with sent equal to total always gets through, so the final count is never held back
    // by the interval. lastBytes_ starts at the clock's epoch, so the first count always goes out.
    if (now - lastBytes_ < kBytesInterval && sent < total) return;
    lastBytes_ = now;
    send(nlohmann::json{{"phase", "sending"}, {"sent", sent}, {"total", total}}.dump());
}

bool parseFleetProgress(const std::string& event, FleetProgress& progress) {
    // Length is checked before parsing, so an oversized event costs no parse.
    if (event.size() > kFleetProgressMaxEvent) return false;
    // Parsing without exceptions: malformed text yields a discarded value, which is not an object
    // and is refused just below.
    const nlohmann::json object = nlohmann::json::parse(event, nullptr, false);
    if (!object.is_object()) return false;
    const auto phase = object.find("phase");
    if (phase == object.end() || !phase->is_string() || !knownPhase(phase->get<std::string>())) {
        return false;
    }
    FleetProgress read;
    read.phase = phase->get<std::string>();
    const auto sent = object.find("sent");
    const auto total = object.find("total");
    // Counts come as a pair: sent without total, or total without sent, refuses the whole event.
    if (sent != object.end() || total != object.end()) {
        if (sent == object.end() || total == object.end() || !sent->is_number_integer() ||
            !total->is_number_integer()) {
            return false;
        }
        read.sent = sent->get<long long>();
        read.total = total->get<long long>();
        if (read.sent < 0 || read.total < 0) return false;
    }
    // progress is only written on success, so on a refused event the caller keeps what it had.
    progress = std::move(read);
    return true;
}

}  // namespace kestrova::cli
