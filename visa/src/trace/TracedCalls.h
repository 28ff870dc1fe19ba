#pragma once

// The trace's side of each entry point: `body` is the call itself. Without a trace a wrapper
// costs one test of a flag; with one it times the call and writes its line when it returns.
#include <cstdio>
#include <string>

#include "proto/TraceText.h"
#include "trace/LibraryTrace.h"

namespace vantrelvisa::trace {

inline std::string quoted(const char* text) {
    return text ? "\"" + std::string(text) + "\"" : std::string("null");
}

// A call whose line needs no more than the handle and status, and an optional detail given
// before the call (a format string, an attribute).
template <class Body>
ViStatus call(const char* name, ViObject handle, Body&& body, const char* detail = nullptr) {
    if (!on()) return body();
    const auto started = Clock::now();
    const ViStatus status = body();
    record(started, name, handle, status, detail ? quoted(detail) : std::string());
    return status;
}

template <class Body>
ViStatus openDefaultRM(ViPSession manager, Body&& body) {
    if (!on()) return body();
    const auto started = Clock::now();
    const ViStatus status = body();
    record(started, "viOpenDefaultRM", 0, "", status,
           status >= VI_SUCCESS && manager ? "rm s" + std::to_string(*manager) : "");
    return status;
}

template <class Body>
ViStatus open(ViSession manager, ViConstRsrc name, ViUInt32 timeout, ViPSession session,
              Body&& body) {
    if (!on()) return body();
    const auto started = Clock::now();
    const ViStatus status = body();
    std::string detail = quoted(name) + " open timeout " + std::to_string(timeout) + "ms";
    if (status >= VI_SUCCESS && session) detail += " session s" + std::to_string(*session);
    record(started, "viOpen", manager, "", status, detail);
    return status;
}

template <class Body>
ViStatus close(ViObject handle, Body&& body) {
    if (!on()) return body();
    const std::string resource = resourceOf(handle);  // gone once the call returns
    const auto started = Clock::now();
    const ViStatus status = body();
    record(started, "viClose", handle, resource, status, "");
    forgetHandle(handle);
    return status;
}

// viRead and viBufRead: `body` takes the count pointer to fill, never null here.
template <class Body>
ViStatus read(const char* name, ViSession session, ViPBuf buffer, ViUInt32 count,
              ViPUInt32 returned, Body&& body) {
    if (!on()) return body(returned);
    ViUInt32 got = 0;
    const auto started = Clock::now();
    const ViStatus status = body(&got);
    if (returned) *returned = got;
    record(started, name, session, status,
           "max " + std::to_string(count) + ", " +
               (buffer ? kestrova::proto::traceData(buffer, got <= count ? got : count)
                       : std::string("no buffer")));
    return status;
}

// viWrite and viBufWrite: the bytes given, and how many were taken when not all.
template <class Body>
ViStatus write(const char* name, ViSession session, ViConstBuf buffer, ViUInt32 count,
               ViPUInt32 returned, Body&& body) {
    if (!on()) return body(returned);
    ViUInt32 sent = 0;
    const auto started = Clock::now();
    const ViStatus status = body(&sent);
    if (returned) *returned = sent;
    std::string detail =
        buffer ? kestrova::proto::traceData(buffer, count) : std::string("no buffer");
    if (sent != count) detail += ", " + std::to_string(sent) + " sent";
    record(started, name, session, status, detail);
    return status;
}

template <class Body>
ViStatus setAttribute(ViObject handle, ViAttr attribute, ViAttrState value, Body&& body) {
    if (!on()) return body();
    const auto started = Clock::now();
    const ViStatus status = body();
    record(started, "viSetAttribute", handle, status,
           kestrova::proto::traceAttribute(attribute, value));
    return status;
}

template <class Body>
ViStatus getAttribute(ViObject handle, ViAttr attribute, Body&& body) {
    if (!on()) return body();
    const auto started = Clock::now();
    const ViStatus status = body();
    char text[32];
    std::snprintf(text, sizeof text, "attribute 0x%08X", static_cast<unsigned>(attribute));
    record(started, "viGetAttribute", handle, status, text);
    return status;
}

template <class Body>
ViStatus readStatusByte(ViSession session, ViPUInt16 statusByte, Body&& body) {
    if (!on()) return body();
    const auto started = Clock::now();
    const ViStatus status = body();
    record(started, "viReadSTB", session, status,
           status >= VI_SUCCESS && statusByte ? "stb " + std::to_string(*statusByte) : "");
    return status;
}

template <class Body>
ViStatus findResources(ViSession manager, ViConstString expression, ViPUInt32 found, Body&& body) {
    if (!on()) return body();
    const auto started = Clock::now();
    const ViStatus status = body();
    std::string detail = quoted(expression);
    if (status >= VI_SUCCESS && found) detail += ", " + std::to_string(*found) + " found";
    record(started, "viFindRsrc", manager, "", status, detail);
    return status;
}

}  // namespace vantrelvisa::trace
