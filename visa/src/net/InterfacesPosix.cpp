#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>

#include "net/SystemSockets.h"

namespace vantrelvisa::net {

std::vector<uint32_t> interfaceBroadcastAddresses() {
    std::vector<uint32_t> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        const unsigned flags = entry->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_BROADCAST) || (flags & IFF_LOOPBACK)) continue;
        if (!entry->ifa_broadaddr) continue;
        const uint32_t broadcast =
            ntohl(reinterpret_cast<const sockaddr_in*>(entry->ifa_broadaddr)->sin_addr.s_addr);
        if (std::find(out.begin(), out.end(), broadcast) == out.end()) out.push_back(broadcast);
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace vantrelvisa::net
