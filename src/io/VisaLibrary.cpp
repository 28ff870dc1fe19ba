#include "io/VisaLibrary.h"

#include <memory>
#include <string>

#include "io/VisaEntryPoints.h"
#include "platform/BlockingCalls.h"
#include "platform/ModuleLoader.h"

namespace kestrova::io {
namespace {

struct LibraryFile {
    const char* name;
    std::int32_t flavour;
};

// The maker's build first, then the generic one. On Linux the maker's build is asked for by
// its versioned name first (what an installed system keeps), then by the unversioned one
// (the development link, and what a build tree or portable folder holds).
#ifdef _WIN32
constexpr LibraryFile kLibraryFiles[] = {{"vantrelvisa32.dll", 1}, {"visa32.dll", 4}};
#else
constexpr LibraryFile kLibraryFiles[] = {
    {"libvantrelvisa.so.1", 1}, {"libvantrelvisa.so", 1}, {"libvisa.so", 4}};
#endif

struct LibraryState {
    platform::ModuleLoader* loader = nullptr;
    platform::BlockingCalls* blockingCalls = nullptr;
    std::unique_ptr<platform::Module> module;
    std::string fileName;  // the name the module was loaded by
    ViSession resourceManager = 0;
    std::int32_t flavour = 1;
    VisaEntryPoints entries;
    bool complete = false;  // every entry point resolved
};

LibraryState& state() {
    static LibraryState instance;
    return instance;
}

platform::ModuleLoader& loader() {
    static platform::SystemModuleLoader systemLoader;
    LibraryState& s = state();
    return s.loader ? *s.loader : systemLoader;
}

template <typename Function>
bool resolveInto(platform::Module& module, const char* name, Function& entry) {
    entry = reinterpret_cast<Function>(module.resolve(name));
    return entry != nullptr;
}

bool resolveAll(platform::Module& module, VisaEntryPoints& e) {
    // Same order as kVisaEntryPointNames; the first missing one stops the resolution.
    return resolveInto(module, "viOpenDefaultRM", e.viOpenDefaultRM) &&
           resolveInto(module, "viFindRsrc", e.viFindRsrc) &&
           resolveInto(module, "viFindNext", e.viFindNext) &&
           resolveInto(module, "viOpen", e.viOpen) && resolveInto(module, "viClose", e.viClose) &&
           resolveInto(module, "viStatusDesc", e.viStatusDesc) &&
           resolveInto(module, "viPrintf", e.viPrintf) &&
           resolveInto(module, "viScanf", e.viScanf) && resolveInto(module, "viRead", e.viRead) &&
           resolveInto(module, "viWrite", e.viWrite) &&
           resolveInto(module, "viSetAttribute", e.viSetAttribute) &&
           resolveInto(module, "viGetAttribute", e.viGetAttribute) &&
           resolveInto(module, "viClear", e.viClear);
}

}  // namespace

void setModuleLoader(platform::ModuleLoader* moduleLoader) {
    state().loader = moduleLoader;
}

void setBlockingCalls(platform::BlockingCalls* calls) {
    state().blockingCalls = calls;
}

void runLibraryCall(const std::function<void()>& call) {
    if (platform::BlockingCalls* calls = state().blockingCalls) {
        calls->run(call);
    } else {
        call();
    }
}

platform::ModuleLoader* currentModuleLoader() {
    return state().loader;
}

std::int32_t loadBackEnd() {
    LibraryState& s = state();
    // Callers unload first; a second load without that would orphan the resource manager.
    if (s.module) unloadBackEnd();

    for (const LibraryFile& file : kLibraryFiles) {
        s.flavour = file.flavour;
        s.module = loader().load(file.name);
        if (s.module) {
            s.fileName = file.name;
            break;
        }
    }
    if (!s.module) return errCouldNotLoad;

    if (!resolveAll(*s.module, s.entries)) return errIncorrectVersion;
    resolveInto(*s.module, "viLock", s.entries.viLock);
    resolveInto(*s.module, "viUnlock", s.entries.viUnlock);
    s.complete = true;
    return callLibrary([&s] { return s.entries.viOpenDefaultRM(&s.resourceManager); });
}

std::int32_t unloadBackEnd() {
    LibraryState& s = state();
    std::int32_t status = 0;
    if (s.resourceManager != 0 && s.entries.viClose) {
        status = callLibrary([&s] { return s.entries.viClose(s.resourceManager); });
    }
    s.resourceManager = 0;
    if (s.module) {
        if (!s.module->release()) status |= 1;
        s.module.reset();
    }
    s.entries = VisaEntryPoints{};
    s.complete = false;
    s.blockingCalls = nullptr;  // the host's runner serves one loaded library
    return status;
}

std::int32_t visaFlavour() {
    return state().flavour;
}

std::string loadedLibraryFile() {
    const LibraryState& s = state();
    if (!s.module) return {};
    std::string path = s.module->path();
    return path.empty() ? s.fileName : path;
}

const VisaEntryPoints* loadedVisa() {
    const LibraryState& s = state();
    return s.complete ? &s.entries : nullptr;
}

ViSession resourceManager() {
    return state().resourceManager;
}

}  // namespace kestrova::io
