#pragma once

#include <string>

namespace kestrova::bench {

// A minimal client without the engine: the VISA library called directly, the firmware file
// streamed through a buffer of one block (each block's command built in place around the
// bytes read), and the same command sequence the update procedures send for an update
// image. The yardstick the engine is measured against.
struct BaselineResult {
    bool ok = false;
    std::string failure;
    long long bytesSent = 0;
};

BaselineResult baselineTarvikUpdate(const std::string& visaLibrary, const std::string& resource,
                                    const std::string& filePath);
BaselineResult baselineDurnelUpdate(const std::string& visaLibrary, const std::string& resource,
                                    const std::string& filePath);

}  // namespace kestrova::bench
