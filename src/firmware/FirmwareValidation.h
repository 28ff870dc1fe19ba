#pragma once

#include <cstddef>
#include <string>

#include "firmware/FirmwareHeader.h"
#include "platform/MessageBoxes.h"

namespace kestrova {

// The program's own revision. A file whose utilityrev orders after it needs a newer program.
inline const std::string programRevision = "B.01.09";

// Decides whether a freshly read file can be offered for an update: the common fields are
// present, the file does not need a newer program, and its update method is known and has
// the fields that method needs. modelListCount is the number of models the file page lists.
// On false shows one message box (caption "Error", OK, owned by the file selection page).
// Never changes the header.
bool validateFirmwareHeader(const FirmwareHeader& header, std::size_t modelListCount,
                            platform::MessageBoxes& boxes);

// True when text is one or more decimal digits with a value from 1 to 2147483647.
bool isPositiveDecimal(const std::string& text);

}  // namespace kestrova
