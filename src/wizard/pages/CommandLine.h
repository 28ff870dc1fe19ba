#pragma once

#include <string>
#include <vector>

namespace kestrova::ui {

// The firmware file named on the command line ("kestrova FILE.xs", as a file manager starts
// the program), or empty. The arguments are those after the program's own path; "/b" in any
// letter case is the bypass switch (read elsewhere from the whole command line) and names no
// file. The first other argument is the file, made absolute against currentDirectory as the
// file dialog returns its choice.
std::string firmwareFileArgument(const std::vector<std::string>& arguments,
                                 const std::string& currentDirectory);

// The program's arguments as one text for the engine's bypass rule (a word that is exactly
// "/b"): the arguments joined by blanks, each argument that holds a blank, a tab or a double
// quote in double quotes (its own double quotes doubled), so that every argument is one
// word and no part of one can stand as a word of its own.
std::string argumentsText(const std::vector<std::string>& arguments);

}  // namespace kestrova::ui
