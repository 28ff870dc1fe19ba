#pragma once

#include <memory>
#include <string>

#include "Transport.h"

namespace vantrelvisa {

// The resources this library does not serve on Windows (GPIB, USB, serial ports, interface
// sessions): opened through the VISA installed on the machine. Without one they fail with
// VI_ERROR_LIBRARY_NFOUND and a sentence that viStatusDesc gives, saying that an installed
// VISA is needed and which files were looked for.
ViStatus openOnInstalledVisa(const ResourceName& name, const OpenSettings& settings,
                             const Deadline& deadline, std::unique_ptr<Transport>& transport);

// What viFindRsrc on Windows could not search, for its notes; empty when nothing is missing
// but DNS-SD.
std::string windowsSearchNotes();

}  // namespace vantrelvisa
