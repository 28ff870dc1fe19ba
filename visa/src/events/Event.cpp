/*
 * Answers viGetAttribute on an event context from the stored Event, and tells which event types
 * the library knows. The event type is readable for every event, and the other attributes only for
 * I/O completion.
 */
#include "events/Event.h"

#include <cstring>

namespace vantrelvisa {

bool isKnownEventType(ViEventType type) {
    switch (type) {
        case VI_EVENT_IO_COMPLETION:
        case VI_EVENT_TRIG:
        case VI_EVENT_SERVICE_REQ:
        case VI_EVENT_CLEAR:
        case VI_EVENT_EXCEPTION:
        case VI_EVENT_GPIB_CIC:
        case VI_EVENT_GPIB_TALK:
        case VI_EVENT_GPIB_LISTEN:
        case VI_EVENT_TCPIP_CONNECT:
        case VI_EVENT_USB_INTR:
            return true;
        default:
            return false;
    }
}

namespace {

// The number's bytes go in by memcpy, so `value` needs no alignment for T but must hold sizeof(T)
// bytes.
template <typename T>
ViStatus put(void* value, T number) {
    if (!value) return VI_ERROR_INV_PARAMETER;
    std::memcpy(value, &number, sizeof number);
    return VI_SUCCESS;
}

}  // namespace

ViStatus getEventAttribute(const Event& event, ViAttr attribute, void* value) {
    if (attribute == VI_ATTR_EVENT_TYPE) return put<ViEventType>(value, event.type);
    // For every other event type, all attributes except VI_ATTR_EVENT_TYPE give
    // VI_ERROR_NSUP_ATTR.
    if (event.type != VI_EVENT_IO_COMPLETION) return VI_ERROR_NSUP_ATTR;
    switch (attribute) {
        case VI_ATTR_STATUS:
            return put<ViStatus>(value, event.status);
        case VI_ATTR_JOB_ID:
            return put<ViJobId>(value, event.jobId);
        case VI_ATTR_RET_COUNT_32:
            // A count above 4294967295 keeps only its low 32 bits here; VI_ATTR_RET_COUNT_64 gives
            // the full value.
            return put<ViUInt32>(value, static_cast<ViUInt32>(event.returnCount));
        case VI_ATTR_RET_COUNT_64:
            return put<ViUInt64>(value, event.returnCount);
        case VI_ATTR_BUFFER:
            return put<ViBuf>(value, event.buffer);
        case VI_ATTR_OPER_NAME: {
            if (!value) return VI_ERROR_INV_PARAMETER;
            // At most 255 characters are copied, followed by a terminator, so the caller's buffer
            // must hold 256 bytes; a 300-character name arrives cut to its first 255.
            size_t n = std::min<size_t>(event.operationName.size(), 255);
            std::memcpy(value, event.operationName.data(), n);
            static_cast<char*>(value)[n] = '\0';
            return VI_SUCCESS;
        }
        default:
            return VI_ERROR_NSUP_ATTR;
    }
}

}  // namespace vantrelvisa
