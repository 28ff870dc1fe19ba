/*
 * Loads shared libraries with dlopen and wraps each handle in a module that closes it once. A bare
 * file name is tried against the program-relative candidates before the system's own search.
 */
#include <dlfcn.h>
#include <link.h>

#include "platform/InstallLayout.h"
#include "platform/ModuleLoader.h"

namespace kestrova::platform {
namespace {

class DlopenModule final : public Module {
  public:
    explicit DlopenModule(void* handle) : handle_(handle) {}
    ~DlopenModule() override { release(); }
    DlopenModule(const DlopenModule&) = delete;
    DlopenModule& operator=(const DlopenModule&) = delete;

    void* resolve(const char* name) override { return handle_ ? dlsym(handle_, name) : nullptr; }

    // Clears the handle whether or not dlclose succeeds, so a later call or the destructor returns
    // true without closing twice.
    bool release() override {
        if (!handle_) return true;
        const bool freed = dlclose(handle_) == 0;
        handle_ = nullptr;
        return freed;
    }

    std::string path() const override {
        link_map* map = nullptr;
        if (!handle_ || dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name) {
            return {};
        }
        return map->l_name;
    }

  private:
    void* handle_;
};

}  // namespace

SystemModuleLoader::SystemModuleLoader() : programFolder_(programFolder()) {}

SystemModuleLoader::SystemModuleLoader(std::filesystem::path folder)
    : programFolder_(std::move(folder)) {}

std::unique_ptr<Module> SystemModuleLoader::load(const std::string& fileName) {
    void* handle = nullptr;
    if (fileName.find('/') == std::string::npos) {
        for (const auto& candidate : librarySearchPaths(programFolder_, fileName)) {
            // RTLD_NOW resolves every symbol at load time, so a library missing one fails here
            // rather than at its first call.
            handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle) break;
        }
    }
    // Reached for a name with a slash, which dlopen treats as a path, or when no candidate loaded.
    if (!handle) handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    return std::make_unique<DlopenModule>(handle);
}

}  // namespace kestrova::platform
