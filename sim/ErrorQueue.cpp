#include "sim/ErrorQueue.h"

namespace kestrova::sim {
namespace {

std::string entry(int code, const std::string& text) {
    return (code > 0 ? "+" : "") + std::to_string(code) + ",\"" + text + "\"";
}

}  // namespace

void ErrorQueue::push(int code, const std::string& text) {
    if (entries_.size() + 1 >= capacity_) {
        if (entries_.size() + 1 == capacity_) entries_.push_back(entry(-350, "Queue overflow"));
        return;
    }
    entries_.push_back(entry(code, text));
}

std::string ErrorQueue::pop() {
    if (entries_.empty()) return "+0,\"No error\"";
    std::string oldest = std::move(entries_.front());
    entries_.pop_front();
    return oldest;
}

}  // namespace kestrova::sim
