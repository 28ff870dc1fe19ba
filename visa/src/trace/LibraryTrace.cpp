#include "trace/LibraryTrace.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "ObjectTable.h"
#include "Session.h"
#include "proto/TraceText.h"
#include "trace/TraceFile.h"

#if defined(_WIN32)
#include <process.h>
#define currentProcessId _getpid
#else
#include <unistd.h>
#define currentProcessId getpid
#endif

namespace vantrelvisa::trace {
namespace {

// Opened from the environment at the first call.
class TraceState {
  public:
    TraceState() {
        const char* path = std::getenv(kTraceVariable);
        if (!path || !*path) return;
        std::string error;
        if (!file.open(path, error)) {
            std::fprintf(stderr, "libvantrelvisa: no VISA trace (%s): %s\n", kTraceVariable,
                         error.c_str());
            return;
        }
        open = true;
        // Several processes may append to one file; the head line says which lines follow.
        file.append("# libvantrelvisa VISA trace of process " + std::to_string(currentProcessId()) +
                    ": TIME(UTC) DURATION CALL SESSION [RESOURCE] -> STATUS [DETAIL]\n");
    }

    TraceFile file;
    bool open = false;
};

TraceState& state() {
    static TraceState opened;
    return opened;
}

}  // namespace

bool on() {
    return state().open;
}

std::string resourceOf(ViObject handle) {
    const auto session = ObjectTable::instance().instrument(handle);
    return session ? session->name().canonical() : std::string();
}

void record(Clock::time_point started, const char* call, ViObject handle,
            const std::string& resource, ViStatus status, const std::string& detail) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    std::string line = kestrova::proto::traceLineStart(ms, call, handle, resource, status);
    if (!detail.empty()) line += " " + detail;
    line += "\n";
    state().file.append(line);
}

}  // namespace vantrelvisa::trace
