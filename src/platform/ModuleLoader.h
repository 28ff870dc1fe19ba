#pragma once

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
};

class ModuleLoader {
  public:
    virtual ~ModuleLoader() = default;
    // Loads a library file by name; nullptr when it cannot be loaded.
    virtual std::unique_ptr<Module> load(const std::string& fileName) = 0;
};

// dlopen: a name without a slash is looked up next to the running program first, then by
// the system's usual library search.
class DlopenModuleLoader final : public ModuleLoader {
  public:
    std::unique_ptr<Module> load(const std::string& fileName) override;
};

}  // namespace kestrova::platform
