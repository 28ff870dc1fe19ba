#pragma once

#include <cstdint>
#include <string>

#include "Session.h"

namespace vantrelvisa {

// viLock for one session: the process's LockTable grants the lock first (waiting up to
// `timeoutMs`), then, for a session's first lock of that type, the device's own lock is
// taken on the wire with the time that is left (VXI-11 device_lock, HiSLIP AsyncLock). When
// the device refuses, the process's lock is given back: VI_ERROR_TMO after a wait,
// VI_ERROR_RSRC_LOCKED for timeout 0. `key` is the shared lock's access key.
ViStatus lockSession(Session& session, ViAccessMode type, uint32_t timeoutMs,
                     const char* requestedKey, std::string& key);

// viUnlock: gives back one lock, the exclusive one first; the device's lock of that type is
// released with the session's last one. VI_ERROR_SESN_NLOCKED when the session holds none.
ViStatus unlockSession(Session& session);

}  // namespace vantrelvisa
