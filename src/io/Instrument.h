#pragma once

#include <cstdint>
#include <string>

#include "io/InstrumentSession.h"

namespace kestrova::platform {
struct Platform;
}

namespace kestrova::io {

// An identified instrument and the commands common to every update family. A family's own
// commands and connection routine live in its folder under families/.
class Instrument : public InstrumentSession {
  public:
    Instrument() = default;
    // The platform gives the connection step its clock and message boxes.
    explicit Instrument(const platform::Platform* platform) : platform_(platform) {}

    std::string revision;
    std::string revision2;
    std::string identityExtra;  // emptied by every successful identity query
    std::string manufacturer;   // lowered, as the maker test reads it
    // The first "*idn?" field in the unit's own letters: what records of an update keep.
    std::string reportedManufacturer;
    std::string model;
    std::string unusedField;
    // True while revision holds the "*idn?" field, which the identity query lowers; false
    // once a tarvik unit's running-image revision, in the unit's own letters, replaced it.
    bool revisionLowered = false;
    // The third "*idn?" field; no check reads it, records of an update name the unit by it.
    std::string serial;
    // Set by a block transfer that the user stopped between two blocks; cleared when one starts.
    bool transferInterrupted = false;

    std::int32_t queryIdentity();

    // Commands common to both families.
    std::int32_t sendUpdateReboot();
    std::int32_t querySystemError(std::int32_t& number, std::string& text);
    std::int32_t nextErrorNumber();
    void drainErrors();

  protected:
    const platform::Platform* platform_ = nullptr;
};

}  // namespace kestrova::io
