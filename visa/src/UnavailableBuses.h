#pragma once

#include <memory>

#include "Transport.h"

namespace vantrelvisa {

// USB and GPIB sessions on Windows: both fail with VI_ERROR_NIMPL_OPER and a sentence that
// viStatusDesc gives, saying that the bus is not available there yet. USBTMC on Windows
// needs WinUSB and a signed driver package; GPIB needs a board maker's library.
ViStatus openUsbUnavailable(const ResourceName& name, const OpenSettings& settings,
                            const Deadline& deadline, std::unique_ptr<Transport>& transport);
ViStatus openGpibUnavailable(const ResourceName& name, const OpenSettings& settings,
                             const Deadline& deadline, std::unique_ptr<Transport>& transport);

// What viFindRsrc on Windows does not search, for its notes.
inline constexpr const char* kWindowsSearchNotes =
    "mDNS (DNS-SD) was not searched: the Windows build has no DNS-SD browser yet. "
    "USB and GPIB instruments are not searched on Windows yet.";

}  // namespace vantrelvisa
