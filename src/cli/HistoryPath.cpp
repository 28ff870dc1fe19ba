#include "cli/HistoryPath.h"

#include <cstdlib>

namespace kestrova::cli {

std::string historyFilePath() {
    // The base directory specification ignores relative values.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return std::string(state) + "/kestrova/history.jsonl";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.local/state/kestrova/history.jsonl";
}

}  // namespace kestrova::cli
