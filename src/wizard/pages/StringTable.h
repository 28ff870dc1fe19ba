#pragma once

#include <string>

namespace kestrova::ui {

// The program's string table. An id without an entry gives an empty text, as loading a
// missing string resource does.
std::string loadString(int id);

}  // namespace kestrova::ui
