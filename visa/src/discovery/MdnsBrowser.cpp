#include "discovery/MdnsBrowser.h"

#include <net/if.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <list>
#include <map>
#include <memory>
#include <tuple>

#include "discovery/AvahiLibrary.h"

namespace vantrelvisa {
namespace {

constexpr const char* kServiceTypes[] = {"_hislip._tcp", "_vxi-11._tcp", "_lxi._tcp",
                                         "_scpi-raw._tcp"};
constexpr uint16_t kHislipPort = 4880;

// One search: the daemon connection, a browser per service type and a resolver per service
// seen. Everything is freed, in reverse order, when the search ends.
class Search {
  public:
    Search(const AvahiLibrary& avahi, MdnsResult& result) : avahi_(avahi), result_(result) {}
    ~Search() {
        for (AvahiServiceResolver* resolver : resolvers_) avahi_.resolverFree(resolver);
        for (AvahiServiceBrowser* browser : browsers_) avahi_.browserFree(browser);
        if (client_) avahi_.clientFree(client_);
        if (poll_) avahi_.simplePollFree(poll_);
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    void run(const Deadline& deadline) {
        poll_ = avahi_.simplePollNew();
        if (!poll_) {
            result_.unavailable = "mDNS (DNS-SD) was not searched: Avahi could not start.";
            return;
        }
        int error = 0;
        client_ = avahi_.clientNew(avahi_.simplePollGet(poll_), static_cast<AvahiClientFlags>(0),
                                   onClientState, this, &error);
        if (!client_) {
            result_.unavailable = std::string("mDNS (DNS-SD) was not searched: ") +
                                  avahi_.errorText(error) + " (is avahi-daemon running?)";
            return;
        }
        for (const char* type : kServiceTypes) {
            AvahiServiceBrowser* browser =
                avahi_.browserNew(client_, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, type, nullptr,
                                  static_cast<AvahiLookupFlags>(0), onBrowse, this);
            if (browser) browsers_.push_back(browser);
        }
        browsing_ = browsers_.size();
        while (!deadline.expired() && !failed_ && (browsing_ > 0 || pending_ > 0)) {
            // Each turn waits at most a tenth of a second, so the deadline is seen in time.
            const int wait = std::min(deadline.pollMilliseconds(), 100);
            if (avahi_.simplePollIterate(poll_, wait) != 0) break;
        }
        for (const auto& [key, service] : services_) {
            std::string name = mdnsResource(std::get<1>(key), service.address, service.port);
            auto& found = result_.resources;
            if (name.empty() || std::find(found.begin(), found.end(), name) != found.end())
                continue;
            found.push_back(std::move(name));
            result_.origins.push_back(mdnsOrigin(std::get<1>(key), service.hostName, service.port));
        }
    }

  private:
    static void onClientState(AvahiClient*, AvahiClientState state, void* self) {
        if (state == AVAHI_CLIENT_FAILURE) static_cast<Search*>(self)->failed_ = true;
    }

    static void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol,
                         AvahiBrowserEvent event, const char* name, const char* type,
                         const char* domain, AvahiLookupResultFlags, void* userData) {
        auto* self = static_cast<Search*>(userData);
        switch (event) {
            case AVAHI_BROWSER_NEW: {
                // Resolved over the protocol it was announced on: the address then is of that
                // family too.
                AvahiServiceResolver* resolver = self->avahi_.resolverNew(
                    self->client_, interface, protocol, name, type, domain, protocol,
                    static_cast<AvahiLookupFlags>(0), onResolve, self);
                if (resolver) {
                    self->resolvers_.push_back(resolver);
                    ++self->pending_;
                }
                break;
            }
            case AVAHI_BROWSER_ALL_FOR_NOW:
            case AVAHI_BROWSER_FAILURE:
                if (self->browsing_ > 0) --self->browsing_;
                break;
            default:
                break;
        }
    }

    static void onResolve(AvahiServiceResolver*, AvahiIfIndex interface, AvahiProtocol,
                          AvahiResolverEvent event, const char* name, const char* type,
                          const char* domain, const char* hostName, const AvahiAddress* address,
                          uint16_t port, AvahiStringList*, AvahiLookupResultFlags, void* userData) {
        auto* self = static_cast<Search*>(userData);
        if (self->pending_ > 0) --self->pending_;
        if (event != AVAHI_RESOLVER_FOUND || !address || !type || !name || !domain) return;
        const bool ipv4 = address->proto == AVAHI_PROTO_INET;
        if (!ipv4 && address->proto != AVAHI_PROTO_INET6) return;
        char text[AVAHI_ADDRESS_STR_MAX] = {};
        if (!self->avahi_.addressPrint(text, sizeof text, address)) return;
        std::string where = text;
        // A link-local IPv6 address is reachable only through the interface it was seen on.
        char interfaceName[IF_NAMESIZE] = {};
        if (!ipv4 && where.rfind("fe80:", 0) == 0 && interface > 0 &&
            ::if_indextoname(static_cast<unsigned>(interface), interfaceName))
            where += std::string("%") + interfaceName;
        Service& service = self->services_[{name, type, domain}];
        // IPv4 first: the same unit announced over both families is named once.
        if (!service.address.empty() && service.ipv4 && !ipv4) return;
        service = Service{where, ipv4, port, hostName ? hostName : ""};
    }

    struct Service {
        std::string address;
        bool ipv4 = false;
        uint16_t port = 0;
        std::string hostName;
    };

    const AvahiLibrary& avahi_;
    MdnsResult& result_;
    AvahiSimplePoll* poll_ = nullptr;
    AvahiClient* client_ = nullptr;
    std::list<AvahiServiceBrowser*> browsers_;
    std::list<AvahiServiceResolver*> resolvers_;
    // Each announced service (name, type, domain) once, by its best address.
    std::map<std::tuple<std::string, std::string, std::string>, Service> services_;
    size_t browsing_ = 0;  // browsers that have not yet reported all they know
    size_t pending_ = 0;   // resolvers that have not answered yet
    bool failed_ = false;
};

// The socket file of the D-Bus system bus, through which the Avahi daemon is reached, when its
// address names one (libdbus's default, or a unix:path= address); empty otherwise.
std::string systemBusSocket() {
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    if (!address) return "/var/run/dbus/system_bus_socket";
    const std::string_view text(address);
    constexpr std::string_view prefix = "unix:path=";
    if (text.substr(0, prefix.size()) != prefix) return {};
    const std::string_view path = text.substr(prefix.size());
    return std::string(path.substr(0, path.find(',')));
}

}  // namespace

std::string mdnsOrigin(std::string_view serviceType, const std::string& hostName, uint16_t port) {
    std::string origin = "mdns service=";
    origin += serviceType;
    if (!hostName.empty()) origin += " host=" + hostName;
    origin += " port=" + std::to_string(port);
    return origin;
}

std::string mdnsResource(std::string_view serviceType, const std::string& host, uint16_t port) {
    const std::string address = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    if (serviceType == "_hislip._tcp") {
        return "TCPIP0::" + address +
               (port == kHislipPort ? std::string("::hislip0")
                                    : "::hislip0," + std::to_string(port)) +
               "::INSTR";
    }
    // An LXI device speaks VXI-11; its core channel is found through its portmapper.
    if (serviceType == "_vxi-11._tcp" || serviceType == "_lxi._tcp")
        return "TCPIP0::" + address + "::inst0::INSTR";
    if (serviceType == "_scpi-raw._tcp")
        return "TCPIP0::" + address + "::" + std::to_string(port) + "::SOCKET";
    return {};
}

MdnsResult browseMdns(const Deadline& deadline, const std::string& libraryFile) {
    MdnsResult result;
    std::shared_ptr<const AvahiLibrary> avahi = AvahiLibrary::load(libraryFile, result.unavailable);
    if (!avahi) return result;
    // Without a system bus there is no daemon to ask; Avahi's client would find that out
    // too, but libdbus keeps a little memory from every failed connection.
    const std::string bus = systemBusSocket();
    if (!bus.empty() && ::access(bus.c_str(), F_OK) != 0) {
        result.unavailable = "mDNS (DNS-SD) was not searched: there is no D-Bus system bus (" +
                             bus + "), so avahi-daemon is not running.";
        return result;
    }
    Search search(*avahi, result);
    search.run(deadline);
    return result;
}

}  // namespace vantrelvisa
