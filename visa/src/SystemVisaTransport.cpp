/*
 * Passes each Transport call of one session on to the installed VISA's entry points. Every
 * operation first goes through startCall, which checks for cancellation and for a closed session
 * and then sets the session's timeout from the deadline. Attributes are cached in optional fields,
 * so they are set again only when the wanted value changes. Most calls fold warnings into
 * VI_SUCCESS and pass failures on unchanged. A manager_ of VI_NULL marks a closed transport, which
 * lets close and the destructor release the session and the manager only once.
 */
#include "SystemVisaTransport.h"

#include <algorithm>
#include <limits>

#include "Cancellation.h"
#include "FailureDetail.h"

namespace vantrelvisa {
namespace {

// The largest count one read or write takes, since that count is a ViUInt32. A longer write is
// split into pieces, and a longer read asks for this much only.
constexpr size_t kLargestTransfer = std::numeric_limits<ViUInt32>::max();

// The installed VISA's timeout for what is left of `deadline`. A deadline that has passed
// still gives the call its one attempt, as the transports of this library do.
ViUInt32 visaTimeout(const Deadline& deadline) {
    if (deadline.infinite()) return VI_TMO_INFINITE;
    // For example, 0 ms left becomes 1, because a timeout of 0 would not give the call its
    // attempt.
    return std::max<ViUInt32>(deadline.remainingMilliseconds(), 1);
}

std::string describe(const SystemVisaCalls& calls, ViSession object, ViStatus status) {
    char text[512] = {};
    // Empty when statusDesc is missing or fails. Callers then leave the reason out of their
    // message.
    if (!calls.statusDesc || calls.statusDesc(object, status, text) < VI_SUCCESS) return {};
    // Forces a terminator so that a text filling all 512 bytes still ends inside the buffer.
    text[sizeof text - 1] = '\0';
    return text;
}

}  // namespace

ViStatus SystemVisaTransport::open(const SystemVisa& visa, const std::string& resource,
                                   const Deadline& deadline,
                                   std::unique_ptr<Transport>& transport) {
    const SystemVisaCalls& calls = visa.calls;
    ViSession manager = VI_NULL;
    ViStatus status = calls.openDefaultRM(&manager);
    // No manager exists yet, so the description uses VI_NULL as its object.
    if (status < VI_SUCCESS) {
        recordFailureDetail(status, "the installed VISA (" + visa.path +
                                        ") could not start: " + describe(calls, VI_NULL, status));
        return status;
    }
    ViSession session = VI_NULL;
    status = calls.open(manager, resource.c_str(), VI_NO_LOCK, visaTimeout(deadline), &session);
    if (status < VI_SUCCESS) {
        std::string why = describe(calls, manager, status);
        recordFailureDetail(status, "the installed VISA (" + visa.path + ") could not open " +
                                        resource + (why.empty() ? "" : ": " + why));
        // The manager was opened for this resource alone. Closing it on failure leaves nothing
        // open in the installed VISA.
        calls.close(manager);
        return status;
    }
    // The transport takes over both handles and closes them in close or its destructor.
    transport = std::make_unique<SystemVisaTransport>(visa, manager, session);
    return VI_SUCCESS;
}

SystemVisaTransport::SystemVisaTransport(const SystemVisa& visa, ViSession manager,
                                         ViSession session)
    : calls_(visa.calls), manager_(manager), session_(session) {}

SystemVisaTransport::~SystemVisaTransport() {
    releaseSession();
}

void SystemVisaTransport::releaseSession() {
    // close sets manager_ to VI_NULL, so the destructor does not close handles that are already
    // closed.
    if (manager_ == VI_NULL) return;
    // Closing the resource manager closes the session opened through it as well.
    calls_.close(session_);
    calls_.close(manager_);
    manager_ = VI_NULL;
}

ViStatus SystemVisaTransport::setAttribute(ViAttr attribute, ViAttrState value,
                                           std::optional<ViAttrState>& held) {
    if (held == value) return VI_SUCCESS;
    // Forgotten before the call, so a failed set leaves the cache empty and the next call tries
    // again.
    held.reset();
    const ViStatus status = calls_.setAttribute(session_, attribute, value);
    if (status >= VI_SUCCESS) held = value;
    // A session of a kind that lacks the attribute works without it.
    return status == VI_ERROR_NSUP_ATTR || status >= VI_SUCCESS ? VI_SUCCESS : status;
}

ViStatus SystemVisaTransport::startCall(const Deadline& deadline) {
    // Cancellation is checked before the closed state, so a cancelled call reports its abort
    // status even on a closed session.
    if (ViStatus aborted = abortStatus(deadline); aborted != VI_SUCCESS) return aborted;
    if (manager_ == VI_NULL) return VI_ERROR_CONN_LOST;
    // For example, 2500 ms left sets VI_ATTR_TMO_VALUE to 2500. A following call with 2500 ms left
    // skips the set.
    return setAttribute(VI_ATTR_TMO_VALUE, visaTimeout(deadline), timeout_);
}

ViStatus SystemVisaTransport::write(const uint8_t* data, size_t size, bool end,
                                    const Deadline& deadline, size_t& written) {
    written = 0;
    // More than 4 GiB goes in pieces; only the last one ends the message.
    for (bool first = true; first || written < size; first = false) {
        // Checked only between pieces: the first piece always gets its attempt, even after the
        // deadline.
        if (!first && deadline.expired()) return VI_ERROR_TMO;
        ViStatus status = startCall(deadline);
        const size_t piece = std::min(size - written, kLargestTransfer);
        // For example, with 5 GiB the first piece is 4294967295 bytes with END off, and the second
        // is the remaining 1073741825 bytes with END on when end is set.
        const bool last = written + piece == size;
        if (status == VI_SUCCESS)
            status = setAttribute(VI_ATTR_SEND_END_EN, end && last ? VI_TRUE : VI_FALSE, sendEnd_);
        if (status != VI_SUCCESS) return status;
        ViUInt32 sent = 0;
        status = calls_.write(session_, data + written, static_cast<ViUInt32>(piece), &sent);
        // Clamped to piece, so a reported count larger than what was given cannot push written
        // past size.
        written += std::min<size_t>(sent, piece);
        if (status < VI_SUCCESS) return status;
        // A write that reports success without taking anything would never end.
        if (sent == 0 && piece > 0) return VI_ERROR_IO;
    }
    return VI_SUCCESS;
}

ViStatus SystemVisaTransport::read(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                                   const Deadline& deadline, size_t& count, ReadEnd& why) {
    count = 0;
    why = ReadEnd::maxCount;
    ViStatus status = startCall(deadline);
    if (status == VI_SUCCESS) status = setAttribute(VI_ATTR_TERMCHAR, settings.termChar, termChar_);
    if (status == VI_SUCCESS)
        status = setAttribute(VI_ATTR_TERMCHAR_EN, settings.termCharEnabled ? VI_TRUE : VI_FALSE,
                              termCharEnabled_);
    if (status != VI_SUCCESS) return status;
    // A capacity beyond the ViUInt32 range asks for the largest count, and the caller sees a
    // shorter read.
    const auto asked = static_cast<ViUInt32>(std::min(capacity, kLargestTransfer));
    ViUInt32 got = 0;
    status = calls_.read(session_, buffer, asked, &got);
    // Never more than the buffer holds, whatever the other library says.
    count = std::min(got, asked);
    if (status < VI_SUCCESS) return status;
    // VI_SUCCESS_MAX_CNT means the buffer filled. VI_SUCCESS_TERM_CHAR counts as END when this
    // session has the term char disabled. Any other success means END.
    if (status == VI_SUCCESS_MAX_CNT)
        why = ReadEnd::maxCount;
    else if (status == VI_SUCCESS_TERM_CHAR)
        why = settings.termCharEnabled ? ReadEnd::termChar : ReadEnd::end;
    else
        why = ReadEnd::end;
    return VI_SUCCESS;
}

ViStatus SystemVisaTransport::clear(const Deadline& deadline) {
    if (!calls_.clear) return VI_ERROR_NSUP_OPER;
    ViStatus status = startCall(deadline);
    // std::min keeps an error, which is negative, and turns a warning, which is positive, into
    // VI_SUCCESS.
    return status != VI_SUCCESS ? status : std::min(calls_.clear(session_), VI_SUCCESS);
}

ViStatus SystemVisaTransport::readStatusByte(uint16_t& statusByte, const Deadline& deadline) {
    if (!calls_.readSTB) return VI_ERROR_NSUP_OPER;
    ViStatus status = startCall(deadline);
    if (status != VI_SUCCESS) return status;
    ViUInt16 value = 0;
    status = calls_.readSTB(session_, &value);
    if (status < VI_SUCCESS) return status;
    statusByte = value;
    return VI_SUCCESS;
}

ViStatus SystemVisaTransport::trigger(const Deadline& deadline) {
    if (!calls_.assertTrigger) return VI_ERROR_NSUP_OPER;
    ViStatus status = startCall(deadline);
    return status != VI_SUCCESS
               ? status
               : std::min(calls_.assertTrigger(session_, 0 /* the default protocol */), VI_SUCCESS);
}

ViStatus SystemVisaTransport::gpibControlRen(uint16_t mode, const Deadline& deadline) {
    if (!calls_.gpibControlREN) return VI_ERROR_NSUP_OPER;
    ViStatus status = startCall(deadline);
    return status != VI_SUCCESS ? status
                                : std::min(calls_.gpibControlREN(session_, mode), VI_SUCCESS);
}

ViStatus SystemVisaTransport::usbControl(const UsbSetup& setup, uint8_t* data, size_t& transferred,
                                         const Deadline& deadline) {
    transferred = 0;
    // Bit 7 of the USB request type gives the direction. When it is set, data flows from the
    // device to the host through usbControlIn.
    const bool toHost = (setup.requestType & 0x80) != 0;
    if (toHost ? !calls_.usbControlIn : !calls_.usbControlOut) return VI_ERROR_NSUP_OPER;
    ViStatus status = startCall(deadline);
    if (status != VI_SUCCESS) return status;
    const auto requestType = static_cast<ViInt16>(setup.requestType);
    const auto request = static_cast<ViInt16>(setup.request);
    if (toHost) {
        ViUInt16 got = 0;
        status = calls_.usbControlIn(session_, requestType, request, setup.value, setup.index,
                                     setup.length, data, &got);
        // Clamped to setup.length, so a larger count from the installed VISA never exceeds the
        // length asked for.
        transferred = std::min(got, setup.length);
    } else {
        status = calls_.usbControlOut(session_, requestType, request, setup.value, setup.index,
                                      setup.length, data);
        // usbControlOut reports no count, so success counts as the whole length.
        if (status >= VI_SUCCESS) transferred = setup.length;
    }
    return std::min(status, VI_SUCCESS);
}

void SystemVisaTransport::interruptDevice() {
    // VI_NULL as the job ends the synchronous call in progress on the session.
    if (calls_.terminate) calls_.terminate(session_, 0, VI_NULL);
}

ViStatus SystemVisaTransport::lock(ViAccessMode type, const std::string& key,
                                   const Deadline& deadline) {
    // Without locks there the lock holds within this process, as for protocols without one.
    if (!calls_.lock || !calls_.unlock) return VI_SUCCESS;
    if (manager_ == VI_NULL) return VI_ERROR_CONN_LOST;
    char granted[VI_FIND_BUFLEN + 1] = {};
    const bool shared = type == VI_SHARED_LOCK;
    // Only a shared lock passes the key and a buffer for the granted key, and the granted key is
    // not used afterwards. An exclusive lock passes null for both.
    const ViStatus status = calls_.lock(session_, type, visaTimeout(deadline),
                                        shared ? key.c_str() : nullptr, shared ? granted : nullptr);
    return std::min(status, VI_SUCCESS);
}

// viUnlock takes only the session, so the mode and the deadline go unused.
ViStatus SystemVisaTransport::unlock(ViAccessMode, const Deadline&) {
    if (!calls_.lock || !calls_.unlock) return VI_SUCCESS;
    if (manager_ == VI_NULL) return VI_ERROR_CONN_LOST;
    return std::min(calls_.unlock(session_), VI_SUCCESS);
}

ViStatus SystemVisaTransport::close(const Deadline&) {
    if (manager_ == VI_NULL) return VI_SUCCESS;
    // The status of closing the session is returned, and the manager's close status is ignored.
    // Afterwards manager_ is VI_NULL: later calls report VI_ERROR_CONN_LOST and a second close
    // succeeds at once.
    const ViStatus status = calls_.close(session_);
    calls_.close(manager_);
    manager_ = VI_NULL;
    return std::min(status, VI_SUCCESS);
}

}  // namespace vantrelvisa
