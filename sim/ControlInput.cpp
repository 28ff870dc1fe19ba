/*
 * Splits each LF-ended line off the front of a pending buffer, and discards a partial line left
 * over that exceeds 4096 bytes.
 */
#include "sim/ControlInput.h"

namespace kestrova::sim {

std::vector<std::string> takeCompleteLines(std::string& buffer) {
    std::vector<std::string> lines;
    std::size_t newline;
    while ((newline = buffer.find('\n')) != std::string::npos) {
        lines.push_back(buffer.substr(0, newline));
        buffer.erase(0, newline + 1);
    }
    if (buffer.size() > 4096) buffer.clear();
    return lines;
}

}  // namespace kestrova::sim
