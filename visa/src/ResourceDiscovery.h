#pragma once

#include <string>
#include <vector>

namespace vantrelvisa {

// Lists the resources present, in canonical form. Each transport that can find its devices
// without being told where they are contributes here; LAN devices are only reached by name.
std::vector<std::string> discoverResources();

}  // namespace vantrelvisa
