#include "sim/EventLog.h"

namespace kestrova::sim {

EventLog::~EventLog() {
    if (file_) std::fclose(file_);
}

bool EventLog::open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void EventLog::write(nlohmann::json event) {
    if (!file_) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    event["t"] = static_cast<double>(static_cast<long long>(seconds * 1000)) / 1000;
    // Texts from the network may hold any byte; replace what is not UTF-8.
    const std::string line =
        event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::lock_guard lock(mutex_);
    std::fputs(line.c_str(), file_);
    std::fflush(file_);
}

}  // namespace kestrova::sim
