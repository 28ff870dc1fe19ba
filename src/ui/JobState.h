#pragma once

#include <string>

#include "firmware/FirmwareHeader.h"

namespace kestrova::ui {

// The members of the update job the wizard's pages share with the update engine.
struct JobState {
    int commMethod = -1;  // 0 USB, 1 LAN, 2 GPIB, -1 none chosen yet
    bool idle = true;     // false while an update started from the manual page runs
    bool ramBased = false;
    FirmwareHeader header;
    std::string filePath;

    // Empties the file path and the header; leaves the method, the flags and the units alone.
    void reset() {
        filePath.clear();
        header.reset();
    }
};

inline constexpr int kCommUsb = 0;
inline constexpr int kCommLan = 1;
inline constexpr int kCommGpib = 2;

}  // namespace kestrova::ui
