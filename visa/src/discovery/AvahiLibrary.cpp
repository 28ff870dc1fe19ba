/*
 * Loads Avahi's client library at run time with dlopen and fills the object's function pointers
 * from it, one symbol at a time. The result is a shared, read-only object, or nullptr with a
 * sentence in `why` saying which file or symbol was missing.
 */
#include "discovery/AvahiLibrary.h"

#include <dlfcn.h>

namespace vantrelvisa {
namespace {

// Once a symbol is missing, every later call does nothing, so `missing` names the first absent
// symbol.
template <typename Pointer>
bool resolve(void* handle, const char* symbol, Pointer& out, const char*& missing) {
    if (missing) return false;
    out = reinterpret_cast<Pointer>(dlsym(handle, symbol));
    if (!out) missing = symbol;
    return out != nullptr;
}

}  // namespace

std::shared_ptr<const AvahiLibrary> AvahiLibrary::load(const std::string& file, std::string& why) {
    // Built with new because the constructor is private and std::make_shared cannot reach it.
    std::shared_ptr<AvahiLibrary> library(new AvahiLibrary);
    // Never unmapped: libdbus, which the client library brings in, keeps process-wide state
    // (locks, the bus connections' bookkeeping) that cannot be torn down safely.
    library->handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library->handle_) {
        why = "mDNS (DNS-SD) was not searched: " + file +
              " (Avahi's client library) could not be loaded; install libavahi-client3 and "
              "run avahi-daemon.";
        // The half-built object is destroyed here with a null handle, so its destructor does
        // nothing.
        return nullptr;
    }
    // The client library depends on the common one, so its handle reaches both.
    void* h = library->handle_;
    const char* missing = nullptr;
    resolve(h, "avahi_simple_poll_new", library->simplePollNew, missing);
    resolve(h, "avahi_simple_poll_free", library->simplePollFree, missing);
    resolve(h, "avahi_simple_poll_get", library->simplePollGet, missing);
    resolve(h, "avahi_simple_poll_iterate", library->simplePollIterate, missing);
    resolve(h, "avahi_client_new", library->clientNew, missing);
    resolve(h, "avahi_client_free", library->clientFree, missing);
    resolve(h, "avahi_client_errno", library->clientErrno, missing);
    resolve(h, "avahi_service_browser_new", library->browserNew, missing);
    resolve(h, "avahi_service_browser_free", library->browserFree, missing);
    resolve(h, "avahi_service_resolver_new", library->resolverNew, missing);
    resolve(h, "avahi_service_resolver_free", library->resolverFree, missing);
    resolve(h, "avahi_address_snprint", library->addressPrint, missing);
    resolve(h, "avahi_strerror", library->errorText, missing);
    if (missing) {
        why = "mDNS (DNS-SD) was not searched: " + file + " lacks " + missing +
              "; install a complete libavahi-client3.";
        // The returned-early object still owns the handle; its destructor calls dlclose, and
        // RTLD_NODELETE keeps the library mapped anyway.
        return nullptr;
    }
    return library;
}

// Because the library was opened with RTLD_NODELETE, dlclose here does not unmap it.
AvahiLibrary::~AvahiLibrary() {
    if (handle_) dlclose(handle_);
}

}  // namespace vantrelvisa
