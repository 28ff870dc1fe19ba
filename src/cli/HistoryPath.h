#pragma once

#include <string>

namespace kestrova::cli {

// Where kestrova-cli keeps its update history: $XDG_STATE_HOME/kestrova/history.jsonl, or
// $HOME/.local/state/kestrova/history.jsonl when XDG_STATE_HOME is unset or not absolute.
std::string historyFilePath();

}  // namespace kestrova::cli
