// Events. This library raises no events; the calls exist so that clients which switch
// events off work.
#include "../ObjectTable.h"
#include "vantrelvisa/vantrelvisa.h"

using namespace vantrelvisa;

extern "C" {

// A handle the object table knows still gets VI_ERROR_INV_EVENT for every event type and
// mechanism, because nothing here can be raised. An unknown handle gets VI_ERROR_INV_OBJECT first.
ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                       ViEventFilter context) {
    if (!ObjectTable::instance().find(vi)) return VI_ERROR_INV_OBJECT;
    return VI_ERROR_INV_EVENT;
}

ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
    if (!ObjectTable::instance().find(vi)) return VI_ERROR_INV_OBJECT;
    // Switching any type off reports VI_SUCCESS_EVENT_DIS, so a client that disables events at
    // start-up carries on.
    return VI_SUCCESS_EVENT_DIS;
}

ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
    if (!ObjectTable::instance().find(vi)) return VI_ERROR_INV_OBJECT;
    // No occurrence is ever queued, so discarding always reports an empty queue.
    return VI_SUCCESS_QUEUE_EMPTY;
}

ViStatus viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout,
                       ViPEventType outEventType, ViPEvent outContext) {
    if (!ObjectTable::instance().find(vi)) return VI_ERROR_INV_OBJECT;
    // Fails at once instead of running to the timeout, and leaves the output pointers as the
    // caller passed them.
    return VI_ERROR_INV_EVENT;
}

}  // extern "C"
