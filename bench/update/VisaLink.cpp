// The baseline's connection through a VISA library loaded at run time.
#include <dlfcn.h>

#include "BaselineClient.h"
#include "io/VisaTypes.h"

namespace kestrova::bench {
namespace {

using namespace kestrova::io;

// A Link that reaches the instrument through VISA entry points looked up by name in the library
// given to the constructor. If the library or any of the six entry points is missing, open returns
// false and the destructor closes nothing.
class VisaLink final : public Link {
  public:
    VisaLink(const std::string& path, const std::string& resource) : resource_(resource) {
        module_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module_) return;
        openDefaultRM_ = reinterpret_cast<ViOpenDefaultRMFn>(dlsym(module_, "viOpenDefaultRM"));
        open_ = reinterpret_cast<ViOpenFn>(dlsym(module_, "viOpen"));
        close_ = reinterpret_cast<ViCloseFn>(dlsym(module_, "viClose"));
        read_ = reinterpret_cast<ViReadFn>(dlsym(module_, "viRead"));
        write_ = reinterpret_cast<ViWriteFn>(dlsym(module_, "viWrite"));
        setAttribute_ = reinterpret_cast<ViSetAttributeFn>(dlsym(module_, "viSetAttribute"));
        // The default resource manager is opened once, only when every entry point resolved, and
        // each later open call uses it.
        if (ready()) openDefaultRM_(&rm_);
    }
    ~VisaLink() override {
        if (ready()) {
            close();
            // The session is closed before the resource manager that opened it, and both before
            // dlclose, because the function pointers point into the library.
            if (rm_) close_(rm_);
        }
        if (module_) dlclose(module_);
    }

    bool open() override {
        if (!ready()) return false;
        // Any earlier session is closed first, so the link holds at most one session at a time.
        close();
        if (open_(rm_, resource_.c_str(), kViNoLock, 0, &session_) != 0) return false;
        // VISA timeouts are in milliseconds, so each read or write may wait up to 30 s.
        setAttribute_(session_, kViAttrTimeoutValue, 30000);
        return true;
    }
    void close() override {
        if (session_) close_(session_);
        session_ = 0;
    }
    bool write(std::span<const unsigned char> bytes) override {
        ViUInt32 count = 0;
        // Both a nonzero status and a short write count as failure.
        return write_(session_, bytes.data(), static_cast<ViUInt32>(bytes.size()), &count) == 0 &&
               count == bytes.size();
    }
    bool read(std::string& reply) override {
        unsigned char buffer[256];
        ViUInt32 count = 0;
        // At most 255 bytes come back per call. Only a negative VISA status is an error; positive
        // completion codes still return the bytes read, so a longer reply needs several reads.
        if (read_(session_, buffer, sizeof buffer - 1, &count) < 0) return false;
        reply.assign(reinterpret_cast<const char*>(buffer), count);
        return true;
    }

  private:
    bool ready() const {
        return openDefaultRM_ && open_ && close_ && read_ && write_ && setAttribute_;
    }
    std::string resource_;
    void* module_ = nullptr;
    ViOpenDefaultRMFn openDefaultRM_ = nullptr;
    ViOpenFn open_ = nullptr;
    ViCloseFn close_ = nullptr;
    ViReadFn read_ = nullptr;
    ViWriteFn write_ = nullptr;
    ViSetAttributeFn setAttribute_ = nullptr;
    ViSession rm_ = 0;
    ViSession session_ = 0;
};

}  // namespace

// A link is returned even when the library cannot be loaded; that failure shows when open returns
// false.
std::unique_ptr<Link> visaLink(const std::string& visaLibrary, const std::string& resource) {
    return std::make_unique<VisaLink>(visaLibrary, resource);
}

}  // namespace kestrova::bench
