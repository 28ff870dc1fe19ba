#pragma once

#include <string>

namespace kestrova::cli {

// Where the command line keeps its update history: $XDG_STATE_HOME/kestrova/history.jsonl,
// or ~/.local/state/kestrova/history.jsonl when XDG_STATE_HOME is unset, empty or not an
// absolute path. Empty when no home folder is known either.
std::string historyFilePath();

}  // namespace kestrova::cli
