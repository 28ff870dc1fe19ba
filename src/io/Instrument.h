#pragma once

#include <cstdint>
#include <string>

#include "io/InstrumentSession.h"

namespace kestrova::platform {
struct Platform;
}

namespace kestrova::io {

// An identified instrument and the commands common to both update families.
class Instrument : public InstrumentSession {
  public:
    Instrument() = default;
    // The platform gives the connection step its clock and message boxes.
    explicit Instrument(const platform::Platform* platform) : platform_(platform) {}

    std::string revision;
    std::string revision2;
    std::string identityExtra;  // emptied by every successful identity query
    std::string manufacturer;  // lowered, as the maker test reads it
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

class DurnelInstrument : public Instrument {
  public:
    using Instrument::Instrument;

    std::int32_t imageChars = 0;
    std::int32_t fillCount = 0;
    std::int32_t blockSize = 0;
    std::int32_t blockCount = 0;

    bool connect(std::int32_t libraryKind, const std::string& interfaceName,
                 const std::string& address, std::string& message);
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

class TarvikInstrument : public Instrument {
  public:
    using Instrument::Instrument;

    std::int32_t imageChars = 0;

    bool connect(std::int32_t libraryKind, const std::string& interfaceName,
                 const std::string& address, const std::string& imageType, std::string& message);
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
