/*
 * Builds IEEE 488.2 status bytes from the conditions the caller passes in, plus ESB, which is set
 * when any event bit is also enabled in the event enable mask. statusByte reports the master
 * summary without changing state. serialPoll reports the latched request and clears it. update
 * latches a request when the enabled summary rises, or whenever a reply is queued while MAV is
 * enabled.
 */
#include "sim/StatusRegisters.h"

namespace kestrova::sim {

uint8_t StatusRegisters::takeEvents() {
    const uint8_t value = events_;
    events_ = 0;
    return value;
}

void StatusRegisters::clear() {
    events_ = 0;
    requesting_ = false;
}

uint8_t StatusRegisters::summary(uint8_t conditions) const {
    // Bit 6 is masked out so a caller's conditions can never set it; only statusByte and
    // serialPoll put it back. Example: conditions 0x10 with events 0x01 and event enable 0x01 give
    // 0x30.
    const uint8_t bits = static_cast<uint8_t>(conditions | ((events_ & eventEnable_) ? esb : 0));
    return static_cast<uint8_t>(bits & ~rqs);
}

uint8_t StatusRegisters::statusByte(uint8_t conditions) const {
    const uint8_t bits = summary(conditions);
    // MSS is set when any summary bit is also enabled for service requests: with 0x30 and an
    // enable mask of 0x10, the result is 0x70.
    return static_cast<uint8_t>(bits | ((bits & serviceRequestEnable_) ? rqs : 0));
}

uint8_t StatusRegisters::serialPoll(uint8_t conditions) {
    const uint8_t bits = static_cast<uint8_t>(summary(conditions) | (requesting_ ? rqs : 0));
    requesting_ = false;
    return bits;
}

bool StatusRegisters::update(uint8_t conditions, bool replyQueued) {
    const bool set = (summary(conditions) & serviceRequestEnable_) != 0;
    // summarySet_ keeps the last level, so a summary that stays set requests service only once, on
    // its rising edge.
    bool rising = set && !summarySet_;
    summarySet_ = set;
    // A queued reply counts as a new request even while the summary was already set.
    if (replyQueued && (serviceRequestEnable_ & mav)) rising = true;
    if (rising) requesting_ = true;
    return rising;
}

}  // namespace kestrova::sim
