#pragma once

#include <cstdint>
#include <string>

#include "platform/ActivityReport.h"
#include "update/UpdateJob.h"

namespace kestrova::ui {

// What the status line says while the engine waits: "Connecting to RESOURCE (attempt 2 of
// 3) ...", "Waiting for the unit to answer block 812 ...".
std::string activityText(const platform::Activity& activity);

// A plain sentence for a VISA status an outcome text names, by its symbol ("VI_ERROR_TMO")
// or its number ("VISA error -1073807339", "-1073807339"); empty when it names none this
// table knows.
std::string plainStatusSentence(const std::string& resultText);

// One line after a successful update: model, serial, revision before -> after, time taken.
// The revision after is the one the unit reported, else the file's image revision.
std::string successSummary(const UpdateJob& job, std::uint32_t milliseconds);

// The progress window's figures: "42 %   12.3 kB/s   0:35 left" (no rate or time before a
// second of the transfer has passed).
std::string transferFigures(long long sent, long long total, std::uint32_t elapsedMilliseconds);

}  // namespace kestrova::ui
