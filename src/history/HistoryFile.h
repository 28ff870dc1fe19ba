#pragma once

#include <cstddef>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace kestrova::history {

// The update history: one JSON object per line (JSON Lines).

// Appends record as one line with a single write on a file opened for appending (O_APPEND;
// on Windows append rights only), then fsync (FlushFileBuffers), so that concurrent runs
// never interleave their lines and a finished run's line survives a crash of the machine.
// Creates the missing folders (mode 0700). The record always starts a line of its own: a
// file whose last line has no line feed gets one first. Only a regular file is written: a
// symbolic link at the path (dangling or not) is never followed, and a FIFO, a device or a
// folder there is refused at once, never waited for. False with error set (one sentence
// that names the path and the reason) when the line could not be written whole.
bool appendHistoryRecord(const std::string& path, const nlohmann::json& record, std::string& error);

struct HistoryScan {
    bool opened = false;
    // Why an existing path was not read (a link, a FIFO, a folder); empty otherwise.
    std::string refusal;
    std::size_t records = 0;
    // Lines that are not one JSON object (a torn write, a hand edit, an over-long line).
    std::size_t damagedLines = 0;
};

// Hands every record of the file to visit, in order, skipping damaged lines without stopping.
// Memory stays bounded: a line longer than kLongestHistoryLine is skipped as damaged.
inline constexpr std::size_t kLongestHistoryLine = 1 << 20;
HistoryScan scanHistory(const std::string& path,
                        const std::function<void(const nlohmann::json&)>& visit);

}  // namespace kestrova::history
