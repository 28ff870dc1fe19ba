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

// dlopen: a name without a slash is looked up next to the program first, then in the
// installed library folder relative to it (librarySearchPaths), then by the system's usual
// library search. The program folder is the running program's unless one is given.
class DlopenModuleLoader final : public ModuleLoader {
  public:
    DlopenModuleLoader();
    explicit DlopenModuleLoader(std::filesystem::path programFolder);
    std::unique_ptr<Module> load(const std::string& fileName) override;

  private:
    std::filesystem::path programFolder_;
};

}  // namespace kestrova::platform
