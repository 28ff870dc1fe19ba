#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace kestrova::platform {

// A library loaded at run time. Destroying it without release() frees it as well.
class Module {
  public:
    virtual ~Module() = default;
    // The entry point of that name, or nullptr.
    virtual void* resolve(const char* name) = 0;
    // Frees the module now; false when the platform refused.
    virtual bool release() = 0;
    // The file the module was loaded from, when the platform tells; empty otherwise.
    virtual std::string path() const { return {}; }
};

class ModuleLoader {
  public:
    virtual ~ModuleLoader() = default;
    // Loads a library file by name; nullptr when it cannot be loaded.
    virtual std::unique_ptr<Module> load(const std::string& fileName) = 0;
};

// The system's loader. A bare file name is looked up next to the program first, then in the
// installed library folder relative to it (librarySearchPaths), then by the system's own
// search: dlopen's on Linux; on Windows LoadLibraryExW limited to the program's folder and
// System32, never the current directory, so that a DLL planted there is not loaded. The
// program folder is the running program's unless one is given.
class SystemModuleLoader final : public ModuleLoader {
  public:
    SystemModuleLoader();
    explicit SystemModuleLoader(std::filesystem::path programFolder);
    std::unique_ptr<Module> load(const std::string& fileName) override;

  private:
    std::filesystem::path programFolder_;
};

// The name the Linux front ends know it by.
using DlopenModuleLoader = SystemModuleLoader;

}  // namespace kestrova::platform
