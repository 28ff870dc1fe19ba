/*
 * Loads shared libraries with dlopen behind the Module interface. load first looks for a bare file
 * name in the folder of the running executable, then hands the name to dlopen as given, and wraps
 * the handle it gets in a DlopenModule. Symbols are bound when the library loads (RTLD_NOW) and
 * kept local to it (RTLD_LOCAL). The module looks symbols up until release closes the handle, and
 * the destructor calls release once more.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <array>
#include <filesystem>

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

    // Clears handle_ even when dlclose fails, so the destructor never closes it again and resolve
    // returns nullptr afterwards.
    bool release() override {
        if (!handle_) return true;
        const bool freed = dlclose(handle_) == 0;
        handle_ = nullptr;
        return freed;
    }

  private:
    void* handle_;
};

// Reads the executable's path from /proc/self/exe. Empty when that fails, and the first try in
// load then uses just the file name.
std::filesystem::path programFolder() {
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (length <= 0) return {};
    return std::filesystem::path(std::string(path.data(), static_cast<size_t>(length)))
        .parent_path();
}

}  // namespace

std::unique_ptr<Module> DlopenModuleLoader::load(const std::string& fileName) {
    void* handle = nullptr;
    // Only a name without '/' is tried beside the program first. A name with a path goes to dlopen
    // as written.
    if (fileName.find('/') == std::string::npos) {
        const auto besideProgram = programFolder() / fileName;
        handle = dlopen(besideProgram.c_str(), RTLD_NOW | RTLD_LOCAL);
    }
    // Second try: dlopen's own search for a bare name, or the path as given.
    if (!handle) handle = dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    return std::make_unique<DlopenModule>(handle);
}

}  // namespace kestrova::platform
