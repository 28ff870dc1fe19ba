#include "locks/LockSession.h"

namespace vantrelvisa {

ViStatus lockSession(Session& session, ViAccessMode type, uint32_t timeoutMs,
                     const char* requestedKey, std::string& key) {
    LockTable& table = LockTable::instance();
    const Deadline deadline = Deadline::fromVisaTimeout(timeoutMs);
    bool first = false;
    const ViStatus status = table.acquire(session.locks.resource(), session.locks.owner(), type,
                                          requestedKey, deadline, key, first);
    if (status < VI_SUCCESS || !first) return status;
    ViStatus wire = VI_SUCCESS;
    {
        std::lock_guard io(session.ioMutex);
        wire = session.lockOnWire(type, key, deadline);
    }
    if (wire == VI_SUCCESS) return status;
    ViAccessMode released = VI_NO_LOCK;
    bool last = false;
    table.release(session.locks.resource(), session.locks.owner(), type, released, last);
    key.clear();
    // The device held out for the time the caller gave: another client holds its lock.
    if (wire == VI_ERROR_RSRC_LOCKED && timeoutMs != 0) return VI_ERROR_TMO;
    return wire;
}

ViStatus unlockSession(Session& session) {
    const LockCounts held = session.locks.counts();
    if (held.exclusive == 0 && held.shared == 0) return VI_ERROR_SESN_NLOCKED;
    const ViAccessMode type = held.exclusive > 0 ? VI_EXCLUSIVE_LOCK : VI_SHARED_LOCK;
    const uint32_t count = type == VI_EXCLUSIVE_LOCK ? held.exclusive : held.shared;
    if (count == 1) {
        // The device's lock goes before the process's, so that no other session of this
        // process is granted a lock that the device still holds for this one. A device that
        // cannot be told (the connection is gone) holds no lock for it any more either.
        std::lock_guard io(session.ioMutex);
        session.unlockOnWire(type, Deadline::fromVisaTimeout(session.attributes.timeoutMs));
    }
    ViAccessMode released = VI_NO_LOCK;
    bool last = false;
    return LockTable::instance().release(session.locks.resource(), session.locks.owner(), type,
                                         released, last);
}

}  // namespace vantrelvisa
