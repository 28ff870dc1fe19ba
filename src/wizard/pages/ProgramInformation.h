#pragma once

#include <optional>

namespace kestrova::ui {

// Answers --version and --help on standard output before any window opens. Returns the exit
// status when one of them was asked for; every other argument is left to the wizard.
std::optional<int> answerInformationRequest(int argc, char** argv);

}  // namespace kestrova::ui
