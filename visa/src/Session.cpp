#include "Session.h"

#include <chrono>

namespace vantrelvisa {

Session::Session(ResourceName name, std::unique_ptr<Transport> transport)
    : name_(std::move(name)), transport_(std::move(transport)) {
    locks.setResource(name_);
}

ViStatus Session::write(const uint8_t* data, size_t size, size_t& written) {
    return write(data, size, attributes.sendEndEnabled, ioDeadline(), written);
}

ViStatus Session::write(const uint8_t* data, size_t size, bool end, const Deadline& deadline,
                        size_t& written) {
    written = 0;
    if (ViStatus refused = locks.checkAccess(); refused != VI_SUCCESS) return refused;
    if (!transport_) return VI_ERROR_CONN_LOST;
    // A new message makes the unread rest of the last reply stale, as it does for the
    // transports: formatted reads start with the device's next reply.
    formatted.discardInput();
    return transport_->write(data, size, end, deadline, written);
}

ViStatus Session::read(uint8_t* buffer, size_t capacity, size_t& count) {
    return read(buffer, capacity, count, ioDeadline());
}

ViStatus Session::read(uint8_t* buffer, size_t capacity, size_t& count, const Deadline& deadline) {
    count = 0;
    if (ViStatus refused = locks.checkAccess(); refused != VI_SUCCESS) return refused;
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

ViStatus Session::clear() {
    if (ViStatus refused = locks.checkAccess(); refused != VI_SUCCESS) return refused;
    if (!transport_) return VI_ERROR_CONN_LOST;
    return transport_->clear(ioDeadline());
}

ViStatus Session::readStatusByte(uint16_t& status) {
    if (ViStatus refused = locks.checkAccess(); refused != VI_SUCCESS) return refused;
    if (!transport_) return VI_ERROR_CONN_LOST;
    return transport_->readStatusByte(status, ioDeadline());
}

ViStatus Session::trigger() {
    if (ViStatus refused = locks.checkAccess(); refused != VI_SUCCESS) return refused;
    if (!transport_) return VI_ERROR_CONN_LOST;
    return transport_->trigger(ioDeadline());
}

ViStatus Session::close() {
    if (!transport_) return VI_SUCCESS;
    // Closing must not hang on a device that stopped answering.
    Deadline deadline = ioDeadline().cappedBy(Deadline::after(std::chrono::milliseconds(2000)));
    ViStatus status = transport_->close(deadline);
    transport_.reset();
    // The device dropped this connection's locks with it; the process's go now.
    locks.forget();
    return status;
}

ViStatus Session::lockOnWire(ViAccessMode type, const std::string& key, const Deadline& deadline) {
    if (!transport_) return VI_ERROR_CONN_LOST;
    return transport_->lock(type, key, deadline);
}

ViStatus Session::unlockOnWire(ViAccessMode type, const Deadline& deadline) {
    if (!transport_) return VI_ERROR_CONN_LOST;
    return transport_->unlock(type, deadline);
}

}  // namespace vantrelvisa
