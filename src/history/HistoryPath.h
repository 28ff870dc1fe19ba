#pragma once

#include <string>

namespace kestrova::history {

// Where kestrova and kestrova-cli keep their update history.
// Linux: $XDG_STATE_HOME/kestrova/history.jsonl, or ~/.local/state/kestrova/history.jsonl
// when XDG_STATE_HOME is unset, empty or not an absolute path.
// Windows: %LOCALAPPDATA%\kestrova\history.jsonl; when LOCALAPPDATA is unset or not an
// absolute path, the user's local application data folder as the shell knows it.
// Empty when no such folder is known.
std::string historyFilePath();

}  // namespace kestrova::history
