/*
 * Declares the tarvik unit on top of the shared Instrument: its connection steps, its update
 * commands, and the image size that the block transfer records on it.
 */
#pragma once

#include <cstdint>
#include <string>

#include "io/Instrument.h"

namespace kestrova::io {

// A tarvik unit: its connection routine (which reads the running image's revision) and its
// update commands.
class TarvikInstrument : public Instrument {
  public:
    using Instrument::Instrument;

    // The image's character count. The preparation and upload functions reset it to 0 and then set
    // it from the opened image.
    std::int32_t imageChars = 0;

    bool connect(const std::string& interfaceName, const std::string& address,
                 const std::string& imageType, std::string& message);
    // Returns 0 only when the open, the identity query and the maker check all succeed.
    std::int32_t openAndIdentify(const std::string& interfaceName, const std::string& address,
                                 const std::string& imageType);
    void queryRunningRevision(const std::string& imageType);

    std::int32_t startUpdate(const std::string& imageaddress, const std::string& imagesize,
                             std::string& refusal);
    std::int32_t endUpdate(const std::string& imagetype, bool abort, std::string& refusal);
    std::int32_t queryPriority(bool notInstrumentImage, std::string& reply);
    std::int32_t queryImageRevision(const std::string& imagetype, std::string& revision);
};

}  // namespace kestrova::io
