#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "ResourceName.h"
#include "Transport.h"
#include "formatted/Buffers.h"
#include "locks/SessionLocks.h"

namespace vantrelvisa {

// Attribute values of an instrument session that change how it works.
struct SessionAttributes {
    uint32_t timeoutMs = 2000;
    uint8_t termChar = '\n';
    bool termCharEnabled = false;
    bool sendEndEnabled = true;
    bool suppressEndEnabled = false;
    uint16_t ioProtocol = VI_PROT_NORMAL;
    uint64_t userData = 0;
    uint32_t maxQueueLength = 50;
    uint16_t readBufferMode = VI_FLUSH_DISABLE;
    uint16_t writeBufferMode = VI_FLUSH_WHEN_FULL;
    bool fileAppendEnabled = false;
    bool dmaAllowed = false;
    bool tcpNoDelay = true;
    bool tcpKeepAlive = false;
    uint32_t hislipMaxMessageKb = 1024;
    bool hislipOverlapEnabled = false;
};

// One open instrument session: its resource, attributes and transport. I/O on one session
// is serialised by `ioMutex`.
class Session {
  public:
    Session(ResourceName name, std::unique_ptr<Transport> transport);

    // VISA statuses, as viWrite, viRead, viClear, viReadSTB and viAssertTrigger return them.
    ViStatus write(const uint8_t* data, size_t size, size_t& written);
    ViStatus read(uint8_t* buffer, size_t capacity, size_t& count);
    // The same within a deadline that several transfers of one call share; `end` marks the
    // last byte written as the end of the message.
    ViStatus write(const uint8_t* data, size_t size, bool end, const Deadline& deadline,
                   size_t& written);
    ViStatus read(uint8_t* buffer, size_t capacity, size_t& count, const Deadline& deadline);
    ViStatus clear();
    ViStatus readStatusByte(uint16_t& status);
    ViStatus trigger();
    ViStatus close();

    // The device's own lock for this session's connection, where the protocol has one
    // (locks/LockSession.h takes it after the process's lock).
    ViStatus lockOnWire(ViAccessMode type, const std::string& key, const Deadline& deadline);
    ViStatus unlockOnWire(ViAccessMode type, const Deadline& deadline);

    const ResourceName& name() const { return name_; }
    // The device's numeric network address, or empty.
    std::string peerAddress() const {
        return transport_ ? transport_->peerAddress() : std::string();
    }
    SessionAttributes attributes;
    formatted::Buffers formatted;
    std::mutex ioMutex;
    // This session's locks on its resource; every operation on the device checks them.
    SessionLocks locks;

  private:
    Deadline ioDeadline() const { return Deadline::fromVisaTimeout(attributes.timeoutMs); }
    ResourceName name_;
    std::unique_ptr<Transport> transport_;
};

}  // namespace vantrelvisa
