#pragma once

#include <string>
#include <vector>

#include "Deadline.h"

namespace vantrelvisa {

// Asks every configured GPIB board, through linux-gpib's ibln, which primary addresses have
// a listener, and adds "GPIBn::pad::INSTR" for each. Nothing is added when the library file
// is missing or lacks ibln; boards that are not configured are passed over.
void findGpibListeners(const std::string& libraryFile, const Deadline& deadline,
                       std::vector<std::string>& names);

}  // namespace vantrelvisa
