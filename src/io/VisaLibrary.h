#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kestrova::platform {
class BlockingCalls;
class ModuleLoader;
}  // namespace kestrova::platform

namespace kestrova::io {

// Status codes of the I/O layer besides 0 and VISA's own values.
inline constexpr std::int32_t errCouldNotLoad = -10000;
inline constexpr std::int32_t errIncorrectVersion = -10001;
inline constexpr std::int32_t errUnrecognizedInstrument = -10004;
// Another client holds the unit's exclusive VISA lock (see InstrumentSession::exclusive).
inline constexpr std::int32_t errUnitInUse = -10010;

// The process-wide I/O library state. The module loader must be set before the first load.
// Without one, the library is loaded with dlopen.
void setModuleLoader(platform::ModuleLoader* loader);
platform::ModuleLoader* currentModuleLoader();  // the one set, or nullptr

// The host's runner of calls into the library (nullptr: the calls run in place), set after
// an unload for the next load; unloading forgets it. Every call into the loaded library goes
// through it, so a host that moves them to a helper thread moves all of them to that one.
void setBlockingCalls(platform::BlockingCalls* calls);
void runLibraryCall(const std::function<void()>& call);
template <typename Call>
auto callLibrary(Call&& call) -> decltype(call()) {
    decltype(call()) result{};
    runLibraryCall([&] { result = call(); });
    return result;
}

std::int32_t loadBackEnd();
std::int32_t unloadBackEnd();
// 1 when the maker's build was loaded, 4 when the generic build was; starts at 1.
std::int32_t visaFlavour();
// The file of the loaded library (its full path when the loader tells), empty when none.
std::string loadedLibraryFile();

}  // namespace kestrova::io
