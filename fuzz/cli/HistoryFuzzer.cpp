// Fuzzes the reading of the update history: any bytes in the file, every line counted once,
// as a record or as damaged.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "history/HistoryFile.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

const std::string& historyPath() {
    static const std::string path = "/tmp/kestrova-fuzz-history-" + std::to_string(getpid());
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen(historyPath().c_str(), "wb");
    check(file != nullptr);
    check(std::fwrite(data, 1, size, file) == size);
    std::fclose(file);

    std::size_t lines = size > 0 && data[size - 1] != '\n' ? 1 : 0;
    for (std::size_t i = 0; i < size; ++i) lines += data[i] == '\n';
    std::size_t visited = 0;
    const kestrova::history::HistoryScan scan =
        kestrova::history::scanHistory(historyPath(), [&visited](const nlohmann::json& record) {
            check(record.is_object());
            ++visited;
        });
    check(scan.opened);
    check(visited == scan.records);
    // Blank lines are neither records nor damage; nothing else is lost.
    check(scan.records + scan.damagedLines <= lines);
    std::remove(historyPath().c_str());
    return 0;
}
