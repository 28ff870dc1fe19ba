#pragma once

#include <string>

namespace kestrova::bench {

struct EngineResult {
    bool ok = false;
    std::string result;  // the procedure's outcome text
    long long bytesSent = 0;
    // Time spent in the engine's own waits (the progress window's 0.2 s delay on a good run).
    double waitedSeconds = 0;
};

// A whole update of filePath through the engine, on the interface and address given as the
// manual page would pass them, with every question answered (No to the reboot question) and
// no window.
EngineResult engineUpdate(const std::string& filePath, const std::string& interfaceName,
                          const std::string& address);

}  // namespace kestrova::bench
