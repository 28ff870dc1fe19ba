#pragma once

#include <chrono>
#include <string>

#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa::trace {

using Clock = std::chrono::steady_clock;

// The environment variable that names the trace file.
inline constexpr const char* kTraceVariable = "VANTRELVISA_TRACE";

// Whether this process writes a trace: VANTRELVISA_TRACE names a file and it could be opened.
// Decided once, at the first VISA call; a file that cannot be opened is said once on standard
// error and the calls go on untraced.
bool on();

// The resource name of an instrument session, for its lines; empty for other handles.
std::string resourceOf(ViObject handle);

// Drops what resourceOf keeps about a closed handle.
void forgetHandle(ViObject handle);

// Appends one line, "TIME DURATION CALL sSESSION [RESOURCE] -> STATUS [DETAIL]", the duration
// counted from `started`.
void record(Clock::time_point started, const char* call, ViObject handle,
            const std::string& resource, ViStatus status, const std::string& detail);

// The same for a handle whose resource is still known (any call but viClose).
inline void record(Clock::time_point started, const char* call, ViObject handle, ViStatus status,
                   const std::string& detail) {
    record(started, call, handle, resourceOf(handle), status, detail);
}

}  // namespace vantrelvisa::trace
