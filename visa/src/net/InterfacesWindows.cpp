#include <vector>

#include "net/SystemSockets.h"
// After winsock2.h, which it needs first.
#include <iphlpapi.h>

namespace vantrelvisa::net {

// Windows has no interface broadcast address to ask for: it is computed from each IPv4
// address of an adapter that is up and its on-link prefix length.
std::vector<Ipv4Network> interfaceNetworks() {
    std::vector<Ipv4Network> out;
    constexpr ULONG kFlags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST |
                             GAA_FLAG_SKIP_DNS_SERVER | GAA_FLAG_SKIP_FRIENDLY_NAME;
    std::vector<unsigned char> storage(16 * 1024);
    ULONG size = static_cast<ULONG>(storage.size());
    ULONG result = ERROR_BUFFER_OVERFLOW;
    // The list may grow between the two calls; a few tries are enough.
    for (int attempt = 0; attempt < 3 && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        storage.resize(size);
        result =
            ::GetAdaptersAddresses(AF_INET, kFlags, nullptr,
                                   reinterpret_cast<IP_ADAPTER_ADDRESSES*>(storage.data()), &size);
    }
    if (result != NO_ERROR) return out;
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(storage.data()); adapter;
         adapter = adapter->Next) {
        // The loopback and tunnels carry no broadcasts.
        if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK ||
            adapter->IfType == IF_TYPE_TUNNEL)
            continue;
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            const unsigned prefix = unicast->OnLinkPrefixLength;
            if (!address || address->sa_family != AF_INET || prefix == 0 || prefix >= 31) continue;
            const uint32_t host =
                ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
            const uint32_t netmask = ~(0xFFFFFFFFu >> prefix);
            out.push_back({host, netmask, host | ~netmask});
        }
    }
    return out;
}

}  // namespace vantrelvisa::net
