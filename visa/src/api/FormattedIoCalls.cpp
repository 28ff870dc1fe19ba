// Formatted I/O: viPrintf, viScanf and viQueryf through the session's formatted buffers, and
// the viSPrintf / viSScanf forms that format into and scan from a caller's string.
#include <cstring>
#include <string>

#include "ObjectTable.h"
#include "formatted/SessionIo.h"
#include "trace/TracedCalls.h"
#include "vantrelvisa/vantrelvisa.h"

using namespace vantrelvisa;
using namespace vantrelvisa::formatted;

namespace {

// Formatted text kept in memory; the END requests of the format have no meaning there.
class TextOutput : public OutputSink {
  public:
    // Appends the bytes as they come and never fails.
    ViStatus put(const uint8_t* data, size_t size) override {
        text.append(reinterpret_cast<const char*>(data), size);
        return VI_SUCCESS;
    }
    // Nothing is sent, so an END request is accepted and dropped.
    ViStatus endMessage() override { return VI_SUCCESS; }
    std::string text;
};

}  // namespace

extern "C" {

static ViStatus untracedVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params) {
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    // The handle is checked before the format, so a null format on an unknown handle reports
    // VI_ERROR_INV_OBJECT.
    if (!writeFmt) return VI_ERROR_INV_FMT;
    // Built before the lock is taken. The va_list is read through this object, not directly.
    FormatArgs args(params);
    std::lock_guard lock(session->ioMutex);
    Deadline deadline = Deadline::never();
    // Any non-success code from beginCall ends the call before anything is formatted. Its deadline
    // is the one every transfer of this call uses.
    if (ViStatus begun = session->beginCall(deadline); begun != VI_SUCCESS) return begun;
    return sessionPrintf(*session, writeFmt, args, deadline);
}

ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params) {
    // The untraced body runs inside trace::call, and the format string is handed to the trace as
    // an extra argument.
    return trace::call(
        "viVPrintf", vi, [&] { return untracedVPrintf(vi, writeFmt, params); }, writeFmt);
}

ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...) {
    va_list params;
    // The list starts after writeFmt, the last named parameter. It is closed only after viVPrintf
    // has consumed it.
    va_start(params, writeFmt);
    ViStatus status = viVPrintf(vi, writeFmt, params);
    va_end(params);
    return status;
}

static ViStatus untracedVScanf(ViSession vi, ViConstString readFmt, ViVAList params) {
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    if (!readFmt) return VI_ERROR_INV_FMT;
    FormatArgs args(params);
    std::lock_guard lock(session->ioMutex);
    // One scan is one call: all of its reads share the session's timeout.
    Deadline deadline = Deadline::never();
    if (ViStatus begun = session->beginCall(deadline); begun != VI_SUCCESS) return begun;
    return sessionScanf(*session, readFmt, args, deadline);
}

ViStatus viVScanf(ViSession vi, ViConstString readFmt, ViVAList params) {
    return trace::call(
        "viVScanf", vi, [&] { return untracedVScanf(vi, readFmt, params); }, readFmt);
}

ViStatus viScanf(ViSession vi, ViConstString readFmt, ...) {
    va_list params;
    va_start(params, readFmt);
    ViStatus status = viVScanf(vi, readFmt, params);
    va_end(params);
    return status;
}

static ViStatus untracedVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt,
                                ViVAList params) {
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    // Both formats are required before the lock is taken or anything is sent.
    if (!writeFmt || !readFmt) return VI_ERROR_INV_FMT;
    // The read format takes its arguments where the write format left off.
    FormatArgs args(params);
    std::lock_guard lock(session->ioMutex);
    Deadline deadline = Deadline::never();
    if (ViStatus begun = session->beginCall(deadline); begun != VI_SUCCESS) return begun;
    ViStatus status = sessionPrintf(*session, writeFmt, args, deadline);
    // Only negative codes stop here, so a warning from printing still lets the query go out and
    // the reply be read.
    if (status < 0) return status;
    // The query goes out now, whatever the write buffer's mode.
    status = sendWriteBuffer(*session, session->attributes.sendEndEnabled, deadline);
    if (status < 0) return status;
    // The read shares the deadline with the write. Time spent sending reduces the time left for
    // the reply.
    return sessionScanf(*session, readFmt, args, deadline);
}

ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ViVAList params) {
    return trace::call(
        "viVQueryf", vi, [&] { return untracedVQueryf(vi, writeFmt, readFmt, params); }, writeFmt);
}

ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt, ...) {
    va_list params;
    // va_start takes readFmt, the last named parameter, so the first variadic argument belongs to
    // writeFmt.
    va_start(params, readFmt);
    ViStatus status = viVQueryf(vi, writeFmt, readFmt, params);
    va_end(params);
    return status;
}

ViStatus viVSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt, ViVAList params) {
    // The handle must name an instrument session, but the session is not used: no lock, no
    // deadline and no device I/O.
    if (!ObjectTable::instance().instrument(vi)) return VI_ERROR_INV_OBJECT;
    if (!writeFmt) return VI_ERROR_INV_FMT;
    if (!buf) return VI_ERROR_INV_PARAMETER;
    FormatArgs args(params);
    TextOutput output;
    ViStatus status = formatOutput(writeFmt, args, output);
    // On a format error nothing is written to buf.
    if (status < 0) return status;
    // buf needs room for the whole text plus one: formatting "V=%d\n" with 42 gives 5 bytes, and 6
    // are written with the terminating zero.
    std::memcpy(buf, output.text.data(), output.text.size());
    buf[output.text.size()] = 0;
    return VI_SUCCESS;
}

ViStatus viSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt, ...) {
    va_list params;
    va_start(params, writeFmt);
    ViStatus status = viVSPrintf(vi, buf, writeFmt, params);
    va_end(params);
    return status;
}

ViStatus viVSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt, ViVAList params) {
    if (!ObjectTable::instance().instrument(vi)) return VI_ERROR_INV_OBJECT;
    if (!readFmt) return VI_ERROR_INV_FMT;
    if (!buf) return VI_ERROR_INV_PARAMETER;
    FormatArgs args(params);
    // buf is read as a zero-terminated string. strlen sets the scan's length, so scanning stops at
    // the first zero byte.
    const char* text = reinterpret_cast<const char*>(buf);
    TextSource source({text, std::strlen(text)});
    // The scanner's status is returned unchanged, and no device is read.
    return scanInput(readFmt, args, source);
}

ViStatus viSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt, ...) {
    va_list params;
    va_start(params, readFmt);
    ViStatus status = viVSScanf(vi, buf, readFmt, params);
    va_end(params);
    return status;
}

}  // extern "C"
