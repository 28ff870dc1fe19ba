#pragma once

#include <chrono>
#include <cstdio>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>

namespace kestrova::sim {

// One JSON object per line for tests to assert on; a log without a file writes nothing.
// Every line carries "t", the seconds since the simulator started.
class EventLog {
  public:
    EventLog() = default;
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    bool open(const std::string& path);
    bool enabled() const { return file_ != nullptr; }
    void write(nlohmann::json event);

  private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace kestrova::sim
