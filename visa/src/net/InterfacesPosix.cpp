/*
 * Lists the IPv4 networks of interfaces that are up, can broadcast and are not the loopback, with
 * each entry's address, netmask and broadcast address. A failing getifaddrs gives an empty list.
 */
#include <ifaddrs.h>
#include <net/if.h>

#include <algorithm>

#include "net/SystemSockets.h"

namespace vantrelvisa::net {

std::vector<Ipv4Network> interfaceNetworks() {
    std::vector<Ipv4Network> out;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return out;
    // Only applied to addresses of AF_INET entries, which are sockaddr_in.
    const auto ipv4 = [](const sockaddr* address) {
        return ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
    };
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        const unsigned flags = entry->ifa_flags;
        if (!(flags & IFF_UP) || !(flags & IFF_BROADCAST) || (flags & IFF_LOOPBACK)) continue;
        // An entry lacking either address cannot form a network, so it is skipped.
        if (!entry->ifa_broadaddr || !entry->ifa_netmask) continue;
        out.push_back(
            {ipv4(entry->ifa_addr), ipv4(entry->ifa_netmask), ipv4(entry->ifa_broadaddr)});
    }
    ::freeifaddrs(list);
    return out;
}

}  // namespace vantrelvisa::net
