#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace kestrova::sim {

// The SCPI error queue: oldest first; when full, the newest entry becomes -350 "Queue overflow".
class ErrorQueue {
  public:
    explicit ErrorQueue(std::size_t capacity = 32) : capacity_(capacity < 2 ? 2 : capacity) {}

    void push(int code, const std::string& text);
    // The oldest entry as a syst:err? reply, or +0,"No error".
    std::string pop();
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

  private:
    std::size_t capacity_;
    std::deque<std::string> entries_;
};

}  // namespace kestrova::sim
