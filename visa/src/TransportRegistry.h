#pragma once

#include <memory>

#include "Transport.h"

namespace vantrelvisa {

// Opens the transport that serves `name`, chosen by interface, class and LAN protocol.
// Resources whose transport is not part of this build give a status that says so.
ViStatus openTransport(const ResourceName& name, const OpenSettings& settings,
                       const Deadline& deadline, std::unique_ptr<Transport>& transport);

}  // namespace vantrelvisa
