// Entry points of the event mechanisms: enabling, waiting, discarding, handlers.
#include "ObjectTable.h"
#include "vantrelvisa/vantrelvisa.h"

using namespace vantrelvisa;

namespace {

// The types an instrument session can raise: I/O completion always, service requests when
// its transport can listen for them (found out when they are enabled).
bool raisable(ViEventType type) {
    return type == VI_EVENT_IO_COMPLETION || type == VI_EVENT_SERVICE_REQ;
}

// Checks the handle and the event type; sets `session` for instrument sessions.
ViStatus lookUp(ViSession vi, ViEventType type, bool allowAll, std::shared_ptr<Session>& session) {
    auto object = ObjectTable::instance().find(vi);
    if (!object) return VI_ERROR_INV_OBJECT;
    // VI_ALL_ENABLED_EVENTS passes only when allowAll is set. Disable, discard and wait pass true;
    // enable and the two handler calls pass false. The handle is checked before the type, so an
    // unknown handle with a bad type gets VI_ERROR_INV_OBJECT.
    if (!(allowAll && type == VI_ALL_ENABLED_EVENTS) && !isKnownEventType(type))
        return VI_ERROR_INV_EVENT;
    // A known type on a non-instrument object, such as an event context made by viWaitOnEvent, is
    // answered VI_ERROR_INV_EVENT, not a not-supported code.
    if (object->kind != VisaObject::Kind::instrument) return VI_ERROR_INV_EVENT;
    session = object->session;
    return VI_SUCCESS;
}

}  // namespace

extern "C" {

ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                       ViEventFilter context) {
    std::shared_ptr<Session> session;
    ViStatus status = lookUp(vi, eventType, false, session);
    if (status != VI_SUCCESS) return status;
    // A type that lookUp knows but that is neither I/O completion nor service request is refused
    // here, after the handle check.
    if (!raisable(eventType)) return VI_ERROR_INV_EVENT;
    // Only a null filter context is accepted.
    if (context != VI_NULL) return VI_ERROR_INV_CONTEXT;
    // Refused before the device is asked to send service requests.
    if (!SessionEvents::validEnableMechanism(mechanism)) return VI_ERROR_INV_MECH;
    uint32_t maxQueueLength = 0;
    {
        // Held only to start service requests and read the queue length. It is released before
        // events->enable, so enabling runs without the I/O lock.
        std::lock_guard lock(session->ioMutex);
        if (eventType == VI_EVENT_SERVICE_REQ) {
            status = session->startServiceRequests();
            // A transport that cannot listen for service requests answers VI_ERROR_NSUP_OPER. The
            // caller sees this as the event type being invalid for the session.
            if (status == VI_ERROR_NSUP_OPER) return VI_ERROR_INV_EVENT;
            if (status != VI_SUCCESS) return status;
        }
        maxQueueLength = session->attributes.maxQueueLength;
    }
    // The queue length read under the lock is passed by value, so a later change to the attribute
    // does not affect this enable.
    return session->events->enable(vi, eventType, mechanism, maxQueueLength);
}

ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
    std::shared_ptr<Session> session;
    ViStatus status = lookUp(vi, eventType, true, session);
    if (status != VI_SUCCESS) return status;
    return session->events->disable(eventType, mechanism);
}

ViStatus viDiscardEvents(ViSession vi, ViEventType eventType, ViUInt16 mechanism) {
    std::shared_ptr<Session> session;
    ViStatus status = lookUp(vi, eventType, true, session);
    if (status != VI_SUCCESS) return status;
    return session->events->discard(eventType, mechanism);
}

ViStatus viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout,
                       ViPEventType outEventType, ViPEvent outContext) {
    // Cleared first, so every early error return leaves the type zero and the context null.
    if (outEventType) *outEventType = 0;
    if (outContext) *outContext = VI_NULL;
    std::shared_ptr<Session> session;
    ViStatus status = lookUp(vi, inEventType, true, session);
    if (status != VI_SUCCESS) return status;
    std::shared_ptr<const Event> event;
    status = session->events->wait(inEventType, timeout, event);
    // Only negative codes return here. A success or warning code from wait is returned at the end,
    // after the outputs are filled.
    if (status < VI_SUCCESS) return status;
    if (outEventType) *outEventType = event->type;
    // Without a place for the context the occurrence is closed at once.
    if (outContext) {
        // The occurrence becomes a new table entry of kind event, with the session as its manager.
        // The returned handle is what the caller later closes.
        auto context = std::make_shared<VisaObject>();
        context->kind = VisaObject::Kind::event;
        context->manager = vi;
        context->event = std::move(event);
        *outContext = ObjectTable::instance().add(std::move(context));
    }
    return status;
}

ViStatus viInstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler, ViAddr userHandle) {
    std::shared_ptr<Session> session;
    ViStatus status = lookUp(vi, eventType, false, session);
    if (status != VI_SUCCESS) return status;
    // Handlers can be installed only for the two types enable accepts.
    if (!raisable(eventType)) return VI_ERROR_INV_EVENT;
    return session->events->install(eventType, handler, userHandle);
}

ViStatus viUninstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler,
                            ViAddr userHandle) {
    std::shared_ptr<Session> session;
    ViStatus status = lookUp(vi, eventType, false, session);
    if (status != VI_SUCCESS) return status;
    // There is no raisable check, so any type that lookUp knows reaches the session's uninstall.
    return session->events->uninstall(eventType, handler, userHandle);
}

}  // extern "C"
