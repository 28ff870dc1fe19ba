#pragma once

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-common/address.h>
#include <avahi-common/error.h>
#include <avahi-common/simple-watch.h>

#include <memory>
#include <string>

namespace vantrelvisa {

// Avahi's client library (with its common library), loaded at run time so that neither is
// needed to build against or to load this library. The declarations come from Avahi's own
// headers; only the entry points that DNS-SD browsing needs are resolved.
class AvahiLibrary {
  public:
    static constexpr const char* kSystemFile = "libavahi-client.so.3";

    // Loads `file`; on failure nullptr and a sentence in `why`.
    static std::shared_ptr<const AvahiLibrary> load(const std::string& file, std::string& why);

    ~AvahiLibrary();
    AvahiLibrary(const AvahiLibrary&) = delete;
    AvahiLibrary& operator=(const AvahiLibrary&) = delete;

    decltype(&avahi_simple_poll_new) simplePollNew = nullptr;
    decltype(&avahi_simple_poll_free) simplePollFree = nullptr;
    decltype(&avahi_simple_poll_get) simplePollGet = nullptr;
    decltype(&avahi_simple_poll_iterate) simplePollIterate = nullptr;
    decltype(&avahi_client_new) clientNew = nullptr;
    decltype(&avahi_client_free) clientFree = nullptr;
    decltype(&avahi_client_errno) clientErrno = nullptr;
    decltype(&avahi_service_browser_new) browserNew = nullptr;
    decltype(&avahi_service_browser_free) browserFree = nullptr;
    decltype(&avahi_service_resolver_new) resolverNew = nullptr;
    decltype(&avahi_service_resolver_free) resolverFree = nullptr;
    decltype(&avahi_address_snprint) addressPrint = nullptr;
    decltype(&avahi_strerror) errorText = nullptr;

  private:
    AvahiLibrary() = default;
    void* handle_ = nullptr;
};

}  // namespace vantrelvisa
