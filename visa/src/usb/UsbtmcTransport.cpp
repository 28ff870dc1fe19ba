/*
 * Opens the Linux usbtmc device node that a USB INSTR resource name designates and carries VISA
 * operations over it with read(2), write(2) and ioctls. openAt matches the name against the sysfs
 * interface list, and openNode opens the node and builds the transport, whose constructor probes
 * the driver. Every I/O method first passes through prepareWait, which checks abort and deadline
 * and then either arms the driver's timeout or polls. The timeout and EOM features are switched
 * off for good the first time the driver rejects them as unknown. Bytes that arrive after a
 * termination character are kept in pending_ for the next read, and any write or clear discards
 * them.
 */
#include "usb/UsbtmcTransport.h"

#include <fcntl.h>
#include <sys/ioctl.h>
// The driver's ioctl numbers; it needs the _IO macros of sys/ioctl.h first.
#include <linux/usb/tmc.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "Cancellation.h"
#include "FailureDetail.h"
#include "usb/UsbtmcSysfs.h"

namespace vantrelvisa {
namespace {

// The driver refuses timeouts below this many milliseconds.
constexpr uint32_t kMinimumDriverTimeoutMs = 100;

// Adapts ::ioctl to the IoctlCall signature so that openAt can pass it to openNode; openNode
// accepts any other function of that signature.
int systemIoctl(int fd, unsigned long request, void* argument) {
    return ::ioctl(fd, request, argument);
}

// The request is unknown to this node: an older driver, or not a usbtmc node at all.
bool unsupportedRequest(int error) {
    // Callers treat these two errors as a missing feature, either turning it off or answering
    // VI_ERROR_NSUP_OPER; every other errno goes to usbtmcIoFailure.
    return error == ENOTTY || error == EBADRQC;
}

}  // namespace

// Both a permission error and a busy node map to VI_ERROR_RSRC_BUSY, but only the permission case
// suggests a udev rule. Any errno not listed gives VI_ERROR_SYSTEM_ERROR with the strerror text,
// e.g. "Cannot open /dev/usbtmc0: Input/output error.".
ViStatus usbtmcOpenFailure(int error, const std::string& path, std::string& detail) {
    switch (error) {
        case EACCES:
        case EPERM:
            detail = "Permission denied on " + path +
                     ". Add a udev rule such as KERNEL==\"usbtmc[0-9]*\", MODE=\"0660\", "
                     "GROUP=\"usbtmc\" and add your user to that group.";
            return VI_ERROR_RSRC_BUSY;
        case ENOENT:
            detail = "The device node " + path +
                     " does not exist although the usbtmc driver has the instrument; "
                     "check the udev setup.";
            return VI_ERROR_RSRC_NFOUND;
        case ENODEV:
        case ENXIO:
            detail = "The USB instrument at " + path + " was disconnected.";
            return VI_ERROR_RSRC_NFOUND;
        case EBUSY:
            detail = "The USB instrument at " + path + " is in use by another program.";
            return VI_ERROR_RSRC_BUSY;
        default:
            detail = "Cannot open " + path + ": " + std::strerror(error) + ".";
            return VI_ERROR_SYSTEM_ERROR;
    }
}

// ETIMEDOUT comes from the driver's own timeout armed in prepareWait. Any unlisted errno, such as
// EPIPE, becomes the generic VI_ERROR_IO.
ViStatus usbtmcIoFailure(int error) {
    switch (error) {
        case ETIMEDOUT:
            return VI_ERROR_TMO;
        case ENODEV:
        case ENXIO:
        case ESHUTDOWN:
            return VI_ERROR_CONN_LOST;
        default:
            return VI_ERROR_IO;
    }
}

// Ignores the open settings and the deadline, and uses the default /sys and /dev roots. The detail
// sentence is recorded only when the open fails.
ViStatus UsbtmcTransport::open(const ResourceName& name, const OpenSettings&, const Deadline&,
                               std::unique_ptr<Transport>& transport) {
    std::string detail;
    ViStatus status = openAt(UsbtmcPaths{}, name, transport, detail);
    if (status != VI_SUCCESS) recordFailureDetail(status, detail);
    return status;
}

void UsbtmcTransport::discover(std::vector<std::string>& names) {
    for (auto& name : usbtmcResourceNames(listUsbtmcInterfaces(UsbtmcPaths{}.sysfsRoot)))
        names.push_back(std::move(name));
}

ViStatus UsbtmcTransport::openAt(const UsbtmcPaths& paths, const ResourceName& name,
                                 std::unique_ptr<Transport>& transport, std::string& detail) {
    UsbtmcInterface chosen;
    ViStatus status = matchUsbtmcInterface(listUsbtmcInterfaces(paths.sysfsRoot), name,
                                           usbtmcDriverPresent(paths.sysfsRoot), chosen, detail);
    if (status != VI_SUCCESS) return status;
    // The sysfs node name is joined to devRoot, so "usbtmc0" becomes "/dev/usbtmc0".
    return openNode((paths.devRoot / chosen.node).string(), systemIoctl, transport, detail);
}

ViStatus UsbtmcTransport::openNode(const std::string& path, IoctlCall ioctlCall,
                                   std::unique_ptr<Transport>& transport, std::string& detail) {
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY));
    // errno is passed on right after the failed open, before any other call can overwrite it.
    if (!fd.valid()) return usbtmcOpenFailure(errno, path, detail);
    transport = std::make_unique<UsbtmcTransport>(std::move(fd), ioctlCall);
    return VI_SUCCESS;
}

UsbtmcTransport::UsbtmcTransport(UniqueFd fd, IoctlCall ioctlCall)
    : fd_(std::move(fd)), ioctl_(ioctlCall) {
    // Drivers that know API_VERSION read one response per read(2) and report its EOM bit.
    uint32_t version = 0;
    // Only success matters here; the version number itself is unused. Any failure leaves
    // responseEnded with the short-read rule.
    messageAttributes_ = ioctl_(fd_.get(), USBTMC_IOCTL_API_VERSION, &version) == 0;
    // After a failed or timed-out transfer the driver aborts it on the device, so that a
    // late response does not turn up as the answer to the next query. Older drivers lack
    // the switch; they are left as they are.
    uint8_t autoAbort = 1;
    // The result is ignored, so a driver without this request still yields a working transport.
    ioctl_(fd_.get(), USBTMC_IOCTL_AUTO_ABORT, &autoAbort);
}

// Abort is checked first. Expiry is checked only on retries, so an already expired deadline still
// allows one attempt. When the timeout ioctl works, no poll happens and the driver's timeout alone
// bounds the following transfer.
ViStatus UsbtmcTransport::prepareWait(const Deadline& deadline, short events, bool firstAttempt) {
    if (abortStatus(deadline) != VI_SUCCESS) return VI_ERROR_ABORT;
    if (!firstAttempt && deadline.expired()) return VI_ERROR_TMO;
    if (timeoutIoctl_) {
        // Clamped up to the driver's minimum: 30 ms remaining arms 100 ms. An unchanged value
        // skips the ioctl.
        uint32_t ms = std::max(deadline.remainingMilliseconds(), kMinimumDriverTimeoutMs);
        if (ms == timeoutSet_) return VI_SUCCESS;
        if (ioctl_(fd_.get(), USBTMC_IOCTL_SET_TIMEOUT, &ms) == 0) {
            timeoutSet_ = ms;
            return VI_SUCCESS;
        }
        if (!unsupportedRequest(errno)) return usbtmcIoFailure(errno);
        // After the driver rejects the request, the same call falls through to poll(), as do all
        // later calls.
        timeoutIoctl_ = false;
    }
    // viTerminate and viClose from another thread end this wait at once.
    return waitForPeer(fd_.get(), events, deadline);
}

// With the EOM bit available, that bit decides. Otherwise a short read counts as the end: asking
// for 64 bytes and getting 20 ends the response, while getting all 64 makes read ask again.
bool UsbtmcTransport::responseEnded(size_t received, size_t requested) {
    if (messageAttributes_) {
        uint8_t attributes = 0;
        if (ioctl_(fd_.get(), USBTMC_IOCTL_MSG_IN_ATTR, &attributes) == 0)
            return (attributes & 0x01) != 0;
    }
    return received < requested;
}

ViStatus UsbtmcTransport::write(const uint8_t* data, size_t size, bool end,
                                const Deadline& deadline, size_t& written) {
    written = 0;
    // A new message drops what is left of the last answer: the part already received here,
    // as the device drops the part it still holds (IEEE 488.2 query interrupted).
    pending_.clear();
    pendingEnds_ = false;
    // eomSet_ starts at -1, so the first write always sets the flag; later writes call the ioctl
    // only when `end` changes.
    if (eomIoctl_ && eomSet_ != static_cast<int>(end)) {
        uint8_t flag = end ? 1 : 0;
        if (ioctl_(fd_.get(), USBTMC_IOCTL_EOM_ENABLE, &flag) == 0)
            eomSet_ = flag;
        else if (unsupportedRequest(errno))
            eomIoctl_ = false;  // such drivers end every write with EOM
        else
            return usbtmcIoFailure(errno);
    }
    bool first = true;
    // The loop runs at least once, so a size of 0 makes one write(2) call and then stops at the
    // break. Partial writes resume at `written`.
    while (written < size || first) {
        ViStatus status = prepareWait(deadline, POLLOUT, first);
        if (status != VI_SUCCESS) return status;
        first = false;
        ssize_t n = ::write(fd_.get(), data + written, size - written);
        if (n < 0) {
            // An interrupted call retries with first already false, so an expired deadline now
            // ends it with VI_ERROR_TMO.
            if (errno == EINTR) continue;
            return usbtmcIoFailure(errno);
        }
        written += static_cast<size_t>(n);
        if (size == 0) break;
    }
    return VI_SUCCESS;
}

// The termination character is searched only within the bytes that fit. With pending "ab\ncd",
// '\n' enabled and capacity 10, it copies 3 bytes, reports termChar and keeps "cd" with its
// pendingEnds_. A false result leaves the bytes copied and count set, and pending_ then always
// empty, so read goes on filling after them from the device.
bool UsbtmcTransport::takePending(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                                  size_t& count, ReadEnd& why) {
    size_t take = std::min(capacity, pending_.size());
    bool termChar = false;
    if (settings.termCharEnabled) {
        auto hit = std::find(pending_.begin(), pending_.begin() + static_cast<long>(take),
                             settings.termChar);
        if (hit != pending_.begin() + static_cast<long>(take)) {
            take = static_cast<size_t>(hit - pending_.begin()) + 1;
            termChar = true;
        }
    }
    std::memcpy(buffer, pending_.data(), take);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(take));
    count = take;
    if (termChar) {
        why = ReadEnd::termChar;
    } else if (pending_.empty() && pendingEnds_) {
        why = ReadEnd::end;
    } else if (count == capacity) {
        why = ReadEnd::maxCount;
    } else {
        return false;  // the rest of the message is still on the device
    }
    // pendingEnds_ survives a maxCount return with bytes still left, so their END is reported
    // later.
    if (pending_.empty()) pendingEnds_ = false;
    return true;
}

ViStatus UsbtmcTransport::read(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                               const Deadline& deadline, size_t& count, ReadEnd& why) {
    count = 0;
    // Any pending bytes are served before the device is asked again.
    if (!pending_.empty() && takePending(buffer, capacity, settings, count, why)) return VI_SUCCESS;
    bool first = true;
    while (count < capacity) {
        ViStatus status = prepareWait(deadline, POLLIN, first);
        if (status != VI_SUCCESS) return status;
        first = false;
        size_t requested = capacity - count;
        uint8_t* start = buffer + count;
        ssize_t n = ::read(fd_.get(), start, requested);
        if (n < 0) {
            if (errno == EINTR) continue;
            return usbtmcIoFailure(errno);
        }
        size_t received = static_cast<size_t>(n);
        // Asked right after this read(2), before the scan, because the EOM attribute describes the
        // last transfer.
        bool ended = responseEnded(received, requested);
        if (settings.termCharEnabled) {
            auto* hit = static_cast<uint8_t*>(std::memchr(start, settings.termChar, received));
            if (hit) {
                size_t used = static_cast<size_t>(hit - start) + 1;
                pending_.assign(start + used, start + received);
                // If the termination character was the last byte, nothing is pending and the
                // message's END is absorbed into the termChar return. For "1.5\n2.0\n" with END,
                // count becomes 4 and "2.0\n" waits with pendingEnds_ true.
                pendingEnds_ = ended && !pending_.empty();
                count += used;
                // A termination character that is also the message's last byte still
                // reports as the termination character.
                why = ReadEnd::termChar;
                return VI_SUCCESS;
            }
        }
        count += received;
        if (ended) {
            why = ReadEnd::end;
            return VI_SUCCESS;
        }
    }
    // Also reached without any I/O when capacity is 0.
    why = ReadEnd::maxCount;
    return VI_SUCCESS;
}

ViStatus UsbtmcTransport::clear(const Deadline& deadline) {
    // Buffered bytes are dropped before the wait, so even a failed clear discards them.
    pending_.clear();
    pendingEnds_ = false;
    ViStatus status = prepareWait(deadline, POLLOUT, true);
    if (status != VI_SUCCESS) return status;
    if (ioctl_(fd_.get(), USBTMC_IOCTL_CLEAR, nullptr) == 0) return VI_SUCCESS;
    return unsupportedRequest(errno) ? VI_ERROR_NSUP_OPER : usbtmcIoFailure(errno);
}

ViStatus UsbtmcTransport::readStatusByte(uint16_t& status, const Deadline& deadline) {
    // A service request's byte, taken from the driver by the waiter, answers first.
    uint8_t requested = 0;
    // Only the low 8 bits are ever filled in the 16-bit status.
    if (srqWaiter_ && srqWaiter_->takeStatusByte(requested)) {
        status = requested;
        return VI_SUCCESS;
    }
    ViStatus waited = prepareWait(deadline, POLLIN | POLLOUT, true);
    if (waited != VI_SUCCESS) return waited;
    uint8_t stb = 0;
    if (ioctl_(fd_.get(), USBTMC488_IOCTL_READ_STB, &stb) == 0) {
        status = stb;
        return VI_SUCCESS;
    }
    return unsupportedRequest(errno) ? VI_ERROR_NSUP_OPER : usbtmcIoFailure(errno);
}

ViStatus UsbtmcTransport::trigger(const Deadline& deadline) {
    ViStatus waited = prepareWait(deadline, POLLOUT, true);
    if (waited != VI_SUCCESS) return waited;
    if (ioctl_(fd_.get(), USBTMC488_IOCTL_TRIGGER, nullptr) == 0) return VI_SUCCESS;
    return unsupportedRequest(errno) ? VI_ERROR_NSUP_OPER : usbtmcIoFailure(errno);
}

ViStatus UsbtmcTransport::startServiceRequests(std::function<void()> notify, const Deadline&) {
    // A second call keeps the running waiter and drops the new notify callback.
    if (srqWaiter_) return VI_SUCCESS;
    return UsbtmcSrqWaiter::start(fd_.get(), ioctl_, std::move(notify), srqWaiter_);
}

ViStatus UsbtmcTransport::usbControl(const UsbSetup& setup, uint8_t* data, size_t& transferred,
                                     const Deadline& deadline) {
    transferred = 0;
    ViStatus waited = prepareWait(deadline, POLLOUT, true);
    if (waited != VI_SUCCESS) return waited;
    usbtmc_ctrlrequest request{};
    request.req.bRequestType = setup.requestType;
    request.req.bRequest = setup.request;
    request.req.wValue = setup.value;
    request.req.wIndex = setup.index;
    request.req.wLength = setup.length;
    request.data = data;
    // The driver answers with the number of bytes moved; older drivers lack the request.
    int moved = ioctl_(fd_.get(), USBTMC_IOCTL_CTRL_REQUEST, &request);
    if (moved < 0) return unsupportedRequest(errno) ? VI_ERROR_NSUP_OPER : usbtmcIoFailure(errno);
    // Clamped to setup.length, so a larger count from the driver never exceeds the caller's buffer
    // length.
    transferred = std::min<size_t>(static_cast<size_t>(moved), setup.length);
    return VI_SUCCESS;
}

ViStatus UsbtmcTransport::close(const Deadline&) {
    // The waiter stops before the descriptor it uses closes; the deadline is unused.
    srqWaiter_.reset();
    fd_.reset();
    return VI_SUCCESS;
}

}  // namespace vantrelvisa
