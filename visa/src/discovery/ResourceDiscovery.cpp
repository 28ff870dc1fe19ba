/*
 * Runs the searches for instruments at the same time under one deadline: on Windows the VXI-11
 * broadcast plus the installed VISA, elsewhere the broadcast, mDNS and a GPIB listener scan,
 * followed by USB. mergeFound then drops duplicates and orders the names, and how each name was
 * found is kept in a map from name to origin lines. A second search through the installed VISA is
 * merged in later by addSystemFound, ignoring letter case. The find timeout comes from an
 * environment variable.
 */
#include "discovery/ResourceDiscovery.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <thread>
#include <tuple>

#include "Deadline.h"
#include "ResourceName.h"
#include "discovery/Vxi11Broadcast.h"
#include "net/Socket.h"
#if defined(_WIN32)
#include "SystemVisa.h"
#include "UnavailableBuses.h"
#else
#include "discovery/AvahiLibrary.h"
#include "discovery/GpibListeners.h"
#include "discovery/MdnsBrowser.h"
#include "gpib/GpibLibrary.h"
#include "usb/UsbtmcTransport.h"
#endif

namespace vantrelvisa {
namespace {

// Lower ranks win when one LAN host is found several ways.
int lanRank(const ResourceName& name) {
    // For example, if one host is found as both hislip0 and inst0 INSTR, the HiSLIP name ranks 0
    // and is kept. Any other INSTR ranks 1, and a non-INSTR name such as SOCKET ranks 2.
    if (name.resourceClass != ResourceClass::instr) return 2;
    return name.lanProtocol == LanProtocol::hislip ? 0 : 1;
}

// Sorts USB first, then GPIB, then TCPIP, then all other interfaces.
int interfaceOrder(InterfaceKind kind) {
    switch (kind) {
        case InterfaceKind::usb:
            return 0;
        case InterfaceKind::gpib:
            return 1;
        case InterfaceKind::tcpip:
            return 2;
        default:
            return 3;
    }
}

// Sorts IPv4 addresses by value and puts host names after them.
std::tuple<int, uint32_t, std::string> hostOrder(const std::string& host) {
    uint32_t address = 0;
    // Tuples compare element by element, so every IPv4 address (0) sorts before every host name
    // (1).
    if (net::parseIpv4(host, address)) return {0, address, std::string()};
    return {1, 0, host};
}

std::string lowerCase(std::string text) {
    // Only ASCII letters change.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void addOrigin(std::map<std::string, std::string>& origins, const std::string& name,
               const std::string& origin) {
    std::string& text = origins[name];
    // A name found several ways keeps each origin, one per line.
    if (!text.empty()) text += '\n';
    text += origin;
}

void addBroadcastOrigins(const BroadcastAnswers& broadcast,
                         std::map<std::string, std::string>& origins) {
    // Stops at the shorter of the two vectors.
    for (size_t i = 0; i < broadcast.resources.size() && i < broadcast.corePorts.size(); ++i)
        addOrigin(origins, broadcast.resources[i],
                  "broadcast port=" + std::to_string(broadcast.corePorts[i]));
}

std::string joinNotes(const std::string& first, const std::string& second) {
    return first.empty() ? second : first + " " + second;
}

}  // namespace

// An unset, empty, non-numeric, negative or trailing-text value, or one above 0xFFFFFFFE, gives
// the default. "2500" gives 2500, and "2.5s" gives the default.
uint32_t findTimeoutFromEnvironment() {
    const char* text = std::getenv(kFindTimeoutVariable);
    if (!text || !*text) return kDefaultFindTimeoutMs;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    if (*end != '\0' || text[0] == '-' || value > 0xFFFFFFFEull) return kDefaultFindTimeoutMs;
    return static_cast<uint32_t>(value);
}

std::vector<std::string> mergeFound(std::vector<std::string> names, bool onePerHost) {
    struct Entry {
        ResourceName name;
        std::string text;
    };
    std::map<std::string, Entry> lanHosts;  // by host, letter case ignored
    std::vector<Entry> others;
    for (std::string& text : names) {
        Entry entry;
        // Names that do not parse are dropped.
        if (parseResourceName(text, entry.name) != VI_SUCCESS) continue;
        entry.text = std::move(text);
        if (entry.name.interface != InterfaceKind::tcpip) {
            // Non-LAN names drop only exact textual duplicates.
            const bool seen = std::any_of(others.begin(), others.end(),
                                          [&](const Entry& e) { return e.text == entry.text; });
            if (!seen) others.push_back(std::move(entry));
            continue;
        }
        // Without the reduction every name is its own key.
        const std::string key = onePerHost ? lowerCase(entry.name.host) : entry.text;
        auto it = lanHosts.find(key);
        if (it == lanHosts.end()) {
            lanHosts.emplace(key, std::move(entry));
        } else if (lanRank(entry.name) < lanRank(it->second.name)) {
            it->second = std::move(entry);
        }
    }
    for (auto& [key, entry] : lanHosts) others.push_back(std::move(entry));
    // The sort is stable: with interface, board and then host, GPIB address or text compared,
    // equal keys keep their order.
    std::stable_sort(others.begin(), others.end(), [](const Entry& a, const Entry& b) {
        const int ia = interfaceOrder(a.name.interface), ib = interfaceOrder(b.name.interface);
        if (ia != ib) return ia < ib;
        if (a.name.board != b.name.board) return a.name.board < b.name.board;
        if (a.name.interface == InterfaceKind::tcpip)
            return hostOrder(a.name.host) < hostOrder(b.name.host);
        if (a.name.interface == InterfaceKind::gpib) return a.name.gpibPrimary < b.name.gpibPrimary;
        return a.text < b.text;
    });
    std::vector<std::string> out;
    out.reserve(others.size());
    for (Entry& entry : others) out.push_back(std::move(entry.text));
    return out;
}

// Names from the system are keyed by their lowercased canonical form. A system name whose key
// matches one already present is skipped, and this library's own names are not deduplicated
// against each other.
std::vector<std::string> addSystemFound(std::vector<std::string> ours,
                                        const std::vector<std::string>& system) {
    auto key = [](const std::string& text) {
        ResourceName name;
        return lowerCase(parseResourceName(text, name) == VI_SUCCESS ? name.canonical() : text);
    };
    std::vector<std::string> keys;
    keys.reserve(ours.size() + system.size());
    for (const std::string& name : ours) keys.push_back(key(name));
    for (const std::string& name : system) {
        std::string k = key(name);
        if (std::find(keys.begin(), keys.end(), k) != keys.end()) continue;
        keys.push_back(std::move(k));
        ours.push_back(name);
    }
    auto order = [](const std::string& text) {
        ResourceName name;
        return parseResourceName(text, name) == VI_SUCCESS ? interfaceOrder(name.interface) : 3;
    };
    // The sort is by interface alone and stable, so within one interface this library's names stay
    // ahead of the system's.
    std::stable_sort(ours.begin(), ours.end(), [&](const std::string& a, const std::string& b) {
        return order(a) < order(b);
    });
    return ours;
}

Discovery discoverResources(const DiscoverySettings& settings) {
    const Deadline deadline = Deadline::after(settings.timeout);
#if defined(_WIN32)
    // The VXI-11 broadcast for the LAN, and the installed VISA, if any, for every other bus.
    Discovery result;
    BroadcastAnswers broadcast;
    {
        // Each std::jthread joins when the block closes, so every result below is complete before
        // it is read. The system VISA search runs on the calling thread meanwhile.
        std::jthread broadcasting(
            [&] { broadcast = broadcastForVxi11(deadline, settings.portmapperPort); });
        if (const SystemVisa* visa = systemVisa())
            result.systemResources = findOnSystemVisa(*visa, settings.expression);
    }
    result.resources = mergeFound(broadcast.resources, false);
    addBroadcastOrigins(broadcast, result.origins);
    result.notes = windowsSearchNotes();
    if (broadcast.moreAnswered) result.notes = joinNotes(result.notes, kMoreAnsweredNote);
    return result;
#else
    BroadcastAnswers broadcast;
    std::vector<std::string> gpib;
    MdnsResult mdns;
    {
        std::jthread broadcasting(
            [&] { broadcast = broadcastForVxi11(deadline, settings.portmapperPort); });
        std::jthread browsing([&] {
            mdns = browseMdns(deadline, settings.avahiLibrary.empty() ? AvahiLibrary::kSystemFile
                                                                      : settings.avahiLibrary);
        });
        std::jthread listening([&] {
            findGpibListeners(
                settings.gpibLibrary.empty() ? GpibLibrary::kSystemFile : settings.gpibLibrary,
                deadline, gpib);
        });
    }
    // USB is listed after the threads have joined and is not given the deadline. The insertion
    // order here decides which name wins a rank tie in mergeFound.
    std::vector<std::string> all;
    UsbtmcTransport::discover(all);
    all.insert(all.end(), gpib.begin(), gpib.end());
    all.insert(all.end(), mdns.resources.begin(), mdns.resources.end());
    all.insert(all.end(), broadcast.resources.begin(), broadcast.resources.end());
    Discovery result;
    result.resources = mergeFound(std::move(all), false);
    // Origins are recorded for every mDNS name, including names that mergeFound dropped; callers
    // look them up by name, so extra entries do no harm.
    for (size_t i = 0; i < mdns.resources.size() && i < mdns.origins.size(); ++i)
        addOrigin(result.origins, mdns.resources[i], mdns.origins[i]);
    addBroadcastOrigins(broadcast, result.origins);
    // Only the mDNS reason and the broadcast note reach the notes.
    result.notes = mdns.unavailable;
    if (broadcast.moreAnswered) result.notes = joinNotes(result.notes, kMoreAnsweredNote);
    return result;
#endif
}

}  // namespace vantrelvisa
