#pragma once

#include <cstdint>
#include <string>

#include "io/Instrument.h"

namespace kestrova::io {

// A durnel unit: its connection routine and its update commands. Its counts are set by the
// transfer's preparation from the unit's block size and the image.
class DurnelInstrument : public Instrument {
  public:
    using Instrument::Instrument;

    std::int32_t imageChars = 0;
    std::int32_t fillCount = 0;
    std::int32_t blockSize = 0;
    std::int32_t blockCount = 0;

    bool connect(const std::string& interfaceName, const std::string& address,
                 std::string& message);
    std::int32_t openAndIdentify(const std::string& interfaceName, const std::string& address);
    bool splitRevision();
    std::int32_t probeChecksum();

    std::int32_t startUpdate(const std::string& code, std::int32_t& status);
    std::int32_t queryChecksum(std::string& text);
    std::int32_t endUpdate();
    std::int32_t queryBlockSize(std::int32_t& size);
    std::int32_t requestLoader(bool isInstrumentImage);
    std::int32_t sendReboot();
    bool inLoader() const;
    bool notInLoader() const;
};

}  // namespace kestrova::io
