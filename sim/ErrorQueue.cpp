#include "sim/ErrorQueue.h"

namespace kestrova::sim {
namespace {

// "+N,\"TEXT\"" (no sign for 0 and negative codes). Appended piece by piece: GCC 12 at -O3
// cannot prove the buffers of a literal + temporary string apart (-Wrestrict).
std::string entry(int code, const std::string& text) {
    std::string line = code > 0 ? "+" : "";
    line += std::to_string(code);
    line += ",\"";
    line += text;
    line += '"';
    return line;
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
