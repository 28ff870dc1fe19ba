#include "ResourceDiscovery.h"

#include "UsbtmcTransport.h"

namespace vantrelvisa {
namespace {

using Discoverer = void (*)(std::vector<std::string>& names);

// One entry per transport that can list its devices (USBTMC nodes, GPIB boards).
constexpr Discoverer kDiscoverers[] = {UsbtmcTransport::discover};

}  // namespace

std::vector<std::string> discoverResources() {
    std::vector<std::string> names;
    for (Discoverer discover : kDiscoverers)
        if (discover) discover(names);
    return names;
}

}  // namespace vantrelvisa
