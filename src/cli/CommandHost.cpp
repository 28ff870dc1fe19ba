/*
 * Gives one command's platform the host's own clock, cursor, pump and program facts, and lends the
 * I/O library the loader until the host is destroyed.
 */
#include "cli/CommandHost.h"

#include "io/VisaLibrary.h"

namespace kestrova::cli {

CommandHost::CommandHost(platform::ModuleLoader& loader, bool bypass) : program_(bypass) {
    platform.clock = &clock_;
    platform.moduleLoader = &loader;
    platform.waitCursor = &cursor_;
    platform.pump = &pump_;
    platform.program = &program_;
    io::setModuleLoader(&loader);
}

CommandHost::~CommandHost() {
    io::setModuleLoader(nullptr);
}

}  // namespace kestrova::cli
