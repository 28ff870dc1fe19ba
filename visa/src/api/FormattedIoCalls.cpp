// Formatted I/O. viPrintf formats with the C rules and sends the text as one message (the
// END indicator goes with its last byte); viScanf reads one whole message and scans it with
// the C rules. The VISA-only conversions (%b, %y, %t) are not offered.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "../ObjectTable.h"
#include "vantrelvisa/vantrelvisa.h"

using namespace vantrelvisa;

namespace {
constexpr size_t kLargestScannedMessage = 1024 * 1024;
}

extern "C" {

ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params) {
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    if (!writeFmt) return VI_ERROR_INV_FMT;
    va_list measure;
    va_copy(measure, params);
    int length = std::vsnprintf(nullptr, 0, writeFmt, measure);
    va_end(measure);
    if (length < 0) return VI_ERROR_INV_FMT;
    std::vector<char> text(static_cast<size_t>(length) + 1);
    std::vsnprintf(text.data(), text.size(), writeFmt, params);
    std::lock_guard lock(session->ioMutex);
    size_t written = 0;
    return session->write(reinterpret_cast<const uint8_t*>(text.data()),
                          static_cast<size_t>(length), written);
}

ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...) {
    va_list params;
    va_start(params, writeFmt);
    ViStatus status = viVPrintf(vi, writeFmt, params);
    va_end(params);
    return status;
}

ViStatus viVScanf(ViSession vi, ViConstString readFmt, ViVAList params) {
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    if (!readFmt) return VI_ERROR_INV_FMT;
    std::string message;
    {
        std::lock_guard lock(session->ioMutex);
        ViStatus status = session->readMessage(message, kLargestScannedMessage);
        if (status < 0) return status;
    }
    std::vsscanf(message.c_str(), readFmt, params);
    return VI_SUCCESS;
}

ViStatus viScanf(ViSession vi, ViConstString readFmt, ...) {
    va_list params;
    va_start(params, readFmt);
    ViStatus status = viVScanf(vi, readFmt, params);
    va_end(params);
    return status;
}

}  // extern "C"
