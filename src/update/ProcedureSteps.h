#pragma once

#include <string>

#include "platform/MessageBoxes.h"
#include "update/TextRules.h"
#include "update/UpdateJob.h"

namespace kestrova {

// The bypass warning when the program was started with the bypass flag, the compatibility
// checks otherwise. False when the update must end; resultText then holds the outcome.
bool passBypassOrChecks(UpdateJob& job, std::string& resultText);

// A message box owned by the page that runs the update.
platform::Answer askOnPage(UpdateJob& job, const std::string& text, const char* caption,
                           platform::Buttons buttons, platform::Icon icon);

inline bool isInstrumentImage(const FirmwareHeader& header) {
    return text::equalsAnyCase(header.imagetype, "instrumentimage");
}

inline bool isUpdateImage(const FirmwareHeader& header) {
    return text::equalsAnyCase(header.imagetype, "updateimage");
}

}  // namespace kestrova
