#pragma once

#include <cstdint>

namespace kestrova::sim {

// IEEE 488.2 status reporting of the simulated unit: the standard event status register
// (ESR) with its enable register (*ESE), the service request enable register (*SRE), and
// the request for service. Conditions that belong to one connection (MAV) or to the error
// queue (EAV) are passed in by the caller. Not thread-safe: the Instrument's lock guards it.
class StatusRegisters {
  public:
    // Status byte bits.
    static constexpr uint8_t eav = 0x04;  // error/event queue not empty
    static constexpr uint8_t mav = 0x10;  // message available
    static constexpr uint8_t esb = 0x20;  // a standard event that is enabled occurred
    static constexpr uint8_t rqs = 0x40;  // request for service (serial poll), MSS (*STB?)
    // Standard event status register bits.
    static constexpr uint8_t operationComplete = 0x01;

    void setEventEnable(uint8_t mask) { eventEnable_ = mask; }
    uint8_t eventEnable() const { return eventEnable_; }
    // Bit 6 cannot be enabled: it is the summary itself.
    void setServiceRequestEnable(uint8_t mask) { serviceRequestEnable_ = mask & ~rqs; }
    uint8_t serviceRequestEnable() const { return serviceRequestEnable_; }

    void setEvents(uint8_t bits) { events_ |= bits; }
    // *ESR?: the register's value; reading clears it.
    uint8_t takeEvents();
    // *CLS: the event register is cleared, and with it a pending request for service.
    void clear();

    // *STB?: conditions, ESB and the master summary status in bit 6; reading changes nothing.
    uint8_t statusByte(uint8_t conditions) const;
    // Serial poll (VXI-11 device_readstb, HiSLIP AsyncStatusQuery): conditions, ESB and RQS
    // in bit 6. The poll clears RQS; the next request needs a new rising summary.
    uint8_t serialPoll(uint8_t conditions);

    // Looks at the summary after a command ran: true when it rose, that is, the unit asks
    // for service now (also each time a reply is queued while MAV is enabled, since MAV
    // belongs to the connection that reads it).
    bool update(uint8_t conditions, bool replyQueued);

  private:
    uint8_t summary(uint8_t conditions) const;

    uint8_t events_ = 0;
    uint8_t eventEnable_ = 0;
    uint8_t serviceRequestEnable_ = 0;
    bool summarySet_ = false;
    bool requesting_ = false;
};

}  // namespace kestrova::sim
