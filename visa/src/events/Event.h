#pragma once

#include <string>

#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// One occurrence of an event, as an event context shows it through its attributes. The
// I/O completion fields are meaningful for VI_EVENT_IO_COMPLETION only.
struct Event {
    ViEventType type = 0;
    ViStatus status = VI_SUCCESS;
    ViJobId jobId = VI_NULL_JOB;
    uint64_t returnCount = 0;
    ViBuf buffer = nullptr;
    std::string operationName;
};

// The event types this library knows by name; the rest are invalid event types.
bool isKnownEventType(ViEventType type);

// viGetAttribute on an event context.
ViStatus getEventAttribute(const Event& event, ViAttr attribute, void* value);

}  // namespace vantrelvisa
