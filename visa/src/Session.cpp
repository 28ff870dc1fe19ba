/*
 * Implements one instrument session. Most direct operations start with beginCall, which checks the
 * cancellation state, this session's locks and whether a transport is still held, and turns the
 * timeout attribute into a deadline; the operation then goes to the Transport and returns its VISA
 * status. Calls made of several transfers run beginCall once and then use the read and write
 * overloads that take a deadline. terminate and close share interruptMutex_, so an interrupt sent
 * from another thread never reaches a transport that close has already released. The event
 * callbacks hold only weak pointers to `events`.
 */
#include "Session.h"

#include <chrono>

namespace vantrelvisa {

Session::Session(ResourceName name, std::unique_ptr<Transport> transport)
    : jobs(std::make_shared<AsyncJobs>(
          [events = std::weak_ptr<SessionEvents>(events)](std::shared_ptr<const Event> event) {
              if (auto alive = events.lock()) alive->raise(std::move(event));
          })),
      name_(std::move(name)),
      transport_(std::move(transport)) {
    // Uses name_ rather than the parameter, because the parameter has already been moved into
    // name_.
    locks.setResource(name_);
}

ViStatus Session::startServiceRequests() {
    // A start that succeeded makes later calls return at once. A failed start leaves the flag
    // clear, so a later call tries again.
    if (serviceRequestsStarted_) return VI_SUCCESS;
    if (!transport_) return VI_ERROR_CONN_LOST;
    // Each service request becomes a new VI_EVENT_SERVICE_REQ event. If the session's events no
    // longer exist, the request is dropped.
    auto notify = [events = std::weak_ptr<SessionEvents>(events)] {
        auto alive = events.lock();
        if (!alive) return;
        auto event = std::make_shared<Event>();
        event->type = VI_EVENT_SERVICE_REQ;
        alive->raise(std::move(event));
    };
    // This deadline has no cancellation attached, so viTerminate cannot cut the start short.
    ViStatus status =
        transport_->startServiceRequests(notify, Deadline::fromVisaTimeout(attributes.timeoutMs));
    if (status == VI_SUCCESS) serviceRequestsStarted_ = true;
    return status;
}

void Session::stopBackgroundWork() {
    jobs->shutDown();
    events->shutDown();
}

ViStatus Session::beginCall(Deadline& deadline) {
    // The cancellation check comes first, so its status wins over a lock refusal, and both come
    // before the lost-connection check.
    ViStatus status = cancellation_.beginCall();
    if (status != VI_SUCCESS) return status;
    if (ViStatus refused = locks.checkAccess(); refused != VI_SUCCESS) return refused;
    if (!transport_) return VI_ERROR_CONN_LOST;
    // The deadline is written only on success; callers start from Deadline::never() and return
    // before using it otherwise. With timeoutMs 2000, the deadline is 2 s from now unless
    // terminate or abortForClose ends it early.
    deadline = Deadline::fromVisaTimeout(attributes.timeoutMs).cancellableBy(&cancellation_);
    return VI_SUCCESS;
}

ViStatus Session::write(const uint8_t* data, size_t size, size_t& written) {
    written = 0;
    Deadline deadline = Deadline::never();
    ViStatus status = beginCall(deadline);
    if (status != VI_SUCCESS) return status;
    // The sendEndEnabled attribute decides whether the last byte of this single write ends the
    // message.
    return write(data, size, attributes.sendEndEnabled, deadline, written);
}

ViStatus Session::write(const uint8_t* data, size_t size, bool end, const Deadline& deadline,
                        size_t& written) {
    written = 0;
    // Locks and transport are checked again because multi-transfer calls reach this overload
    // directly, after their one beginCall.
    if (ViStatus refused = locks.checkAccess(); refused != VI_SUCCESS) return refused;
    if (!transport_) return VI_ERROR_CONN_LOST;
    // A new message makes the unread rest of the last reply stale, as it does for the
    // transports: formatted reads start with the device's next reply.
    formatted.discardInput();
    return transport_->write(data, size, end, deadline, written);
}

ViStatus Session::read(uint8_t* buffer, size_t capacity, size_t& count) {
    count = 0;
    Deadline deadline = Deadline::never();
    ViStatus status = beginCall(deadline);
    if (status != VI_SUCCESS) return status;
    return read(buffer, capacity, count, deadline);
}

ViStatus Session::read(uint8_t* buffer, size_t capacity, size_t& count, const Deadline& deadline) {
    count = 0;
    if (ViStatus refused = locks.checkAccess(); refused != VI_SUCCESS) return refused;
    if (!transport_) return VI_ERROR_CONN_LOST;
    // A request for zero bytes is already met, so this returns VI_SUCCESS_MAX_CNT without touching
    // the transport.
    if (capacity == 0) return VI_SUCCESS_MAX_CNT;
    ReadSettings settings{attributes.termCharEnabled, attributes.termChar};
    ReadEnd why = ReadEnd::maxCount;
    ViStatus status = transport_->read(buffer, capacity, settings, deadline, count, why);
    if (status != VI_SUCCESS) return status;
    switch (why) {
        case ReadEnd::end:
            return VI_SUCCESS;
        case ReadEnd::termChar:
            return VI_SUCCESS_TERM_CHAR;
        case ReadEnd::maxCount:
            return VI_SUCCESS_MAX_CNT;
    }
    // Reached only if `why` holds a value outside the three enumerators.
    return VI_SUCCESS;
}

ViStatus Session::clear() {
    Deadline deadline = Deadline::never();
    ViStatus status = beginCall(deadline);
    return status != VI_SUCCESS ? status : transport_->clear(deadline);
}

ViStatus Session::readStatusByte(uint16_t& statusByte) {
    Deadline deadline = Deadline::never();
    ViStatus status = beginCall(deadline);
    return status != VI_SUCCESS ? status : transport_->readStatusByte(statusByte, deadline);
}

ViStatus Session::trigger() {
    Deadline deadline = Deadline::never();
    ViStatus status = beginCall(deadline);
    return status != VI_SUCCESS ? status : transport_->trigger(deadline);
}

ViStatus Session::usbControl(const UsbSetup& setup, uint8_t* data, size_t& transferred) {
    transferred = 0;
    Deadline deadline = Deadline::never();
    ViStatus status = beginCall(deadline);
    return status != VI_SUCCESS ? status
                                : transport_->usbControl(setup, data, transferred, deadline);
}

ViStatus Session::gpibControlRen(uint16_t mode) {
    Deadline deadline = Deadline::never();
    ViStatus status = beginCall(deadline);
    return status != VI_SUCCESS ? status : transport_->gpibControlRen(mode, deadline);
}

void Session::terminate() {
    // Cancels first so the call in progress ends with VI_ERROR_ABORT. The interrupt then runs
    // under interruptMutex_, so close cannot reset transport_ in the meantime.
    cancellation_.terminate();
    std::lock_guard lock(interruptMutex_);
    if (transport_) transport_->interruptDevice();
}

ViStatus Session::close() {
    // A second close finds no transport and succeeds without any I/O.
    if (!transport_) return VI_SUCCESS;
    // Closing must not hang on a device that stopped answering. Its goodbye (destroy_link)
    // is not cut short by the close that asked for it.
    Deadline deadline = Deadline::fromVisaTimeout(attributes.timeoutMs)
                            .cappedBy(Deadline::after(std::chrono::milliseconds(2000)));
    ViStatus status = transport_->close(deadline);
    std::lock_guard lock(interruptMutex_);
    // The transport is released even when its close failed; that failure is still returned.
    transport_.reset();
    // The device dropped this connection's locks with it; the process's go now.
    locks.forget();
    return status;
}

ViStatus Session::lockOnWire(ViAccessMode type, const std::string& key, const Deadline& deadline) {
    // Skips beginCall: the lock code supplies the deadline and does its own access checks.
    if (!transport_) return VI_ERROR_CONN_LOST;
    return transport_->lock(type, key, deadline);
}

ViStatus Session::unlockOnWire(ViAccessMode type, const Deadline& deadline) {
    if (!transport_) return VI_ERROR_CONN_LOST;
    return transport_->unlock(type, deadline);
}

}  // namespace vantrelvisa
