#include "Session.h"

#include <chrono>

namespace vantrelvisa {

Session::Session(ResourceName name, std::unique_ptr<Transport> transport)
    : jobs(std::make_shared<AsyncJobs>(
          [events = std::weak_ptr<SessionEvents>(events)](std::shared_ptr<const Event> event) {
              if (auto alive = events.lock()) alive->raise(std::move(event));
          })),
      name_(std::move(name)),
      transport_(std::move(transport)) {}

ViStatus Session::startServiceRequests() {
    if (serviceRequestsStarted_) return VI_SUCCESS;
    if (!transport_) return VI_ERROR_CONN_LOST;
    auto notify = [events = std::weak_ptr<SessionEvents>(events)] {
        auto alive = events.lock();
        if (!alive) return;
        auto event = std::make_shared<Event>();
        event->type = VI_EVENT_SERVICE_REQ;
        alive->raise(std::move(event));
    };
    ViStatus status = transport_->startServiceRequests(notify, ioDeadline());
    if (status == VI_SUCCESS) serviceRequestsStarted_ = true;
    return status;
}

void Session::stopBackgroundWork() {
    jobs->shutDown();
    events->shutDown();
}

ViStatus Session::write(const uint8_t* data, size_t size, size_t& written) {
    written = 0;
    if (!transport_) return VI_ERROR_CONN_LOST;
    return transport_->write(data, size, attributes.sendEndEnabled, ioDeadline(), written);
}

ViStatus Session::read(uint8_t* buffer, size_t capacity, size_t& count) {
    return read(buffer, capacity, count, ioDeadline());
}

ViStatus Session::read(uint8_t* buffer, size_t capacity, size_t& count, const Deadline& deadline) {
    count = 0;
    if (!transport_) return VI_ERROR_CONN_LOST;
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
    return VI_SUCCESS;
}

ViStatus Session::readMessage(std::string& message, size_t limit) {
    message.clear();
    uint8_t chunk[4096];
    // One scan is one call: all of its reads share the session's timeout.
    const Deadline deadline = ioDeadline();
    for (;;) {
        size_t count = 0;
        size_t room = std::min(sizeof chunk, limit - message.size());
        if (room == 0) return VI_ERROR_ALLOC;
        ViStatus status = read(chunk, room, count, deadline);
        message.append(reinterpret_cast<const char*>(chunk), count);
        if (status != VI_SUCCESS_MAX_CNT) return status < 0 ? status : VI_SUCCESS;
    }
}

ViStatus Session::clear() {
    if (!transport_) return VI_ERROR_CONN_LOST;
    return transport_->clear(ioDeadline());
}

ViStatus Session::readStatusByte(uint16_t& status) {
    if (!transport_) return VI_ERROR_CONN_LOST;
    return transport_->readStatusByte(status, ioDeadline());
}

ViStatus Session::trigger() {
    if (!transport_) return VI_ERROR_CONN_LOST;
    return transport_->trigger(ioDeadline());
}

ViStatus Session::close() {
    if (!transport_) return VI_SUCCESS;
    // Closing must not hang on a device that stopped answering.
    Deadline deadline = ioDeadline().cappedBy(Deadline::after(std::chrono::milliseconds(2000)));
    ViStatus status = transport_->close(deadline);
    transport_.reset();
    return status;
}

}  // namespace vantrelvisa
