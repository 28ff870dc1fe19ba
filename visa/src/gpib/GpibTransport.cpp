/*
 * Implements Transport for GPIB through linux-gpib, reached by way of GpibLibrary. openWith loads
 * the library, turns the address and VISA timeout into ibdev arguments, and wraps the descriptor
 * it returns. Each operation then converts its deadline to a timeout constant, and ibtmo is called
 * only when that constant changes; the EOT and EOS settings are cached in the same way. Calls
 * whose deadline carries a cancellation split their bus waits into 100 ms slices. Service requests
 * are handed to a GpibSrqPoller, whose saved byte readStatusByte returns first. close and the
 * destructor stop the poller before they take the descriptor offline.
 */
#include "gpib/GpibTransport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "Cancellation.h"
#include "FailureDetail.h"
#include "gpib/GpibTimeout.h"

namespace vantrelvisa {
namespace {

// Secondary address n is passed to ibdev as 0x60 + n; 0 means none.
constexpr int kSecondaryOffset = 0x60;

// linux-gpib offers no way to wake a synchronous ibrd or ibwrt from another thread, so a
// call that viTerminate or viClose may end waits on the bus in slices this long and looks
// for the request between them.
constexpr std::chrono::milliseconds kCancellableSlice{100};

// The wait of the next bus transfer: the call's deadline, or one slice of it.
Deadline nextSlice(const Deadline& deadline) {
    // Without a cancellation, the whole deadline goes to one transfer; with one, the earlier of
    // the deadline and 100 ms from now is used, so 250 ms remaining gives a 100 ms slice.
    if (!deadline.cancellation()) return deadline;
    return deadline.cappedBy(Deadline::after(kCancellableSlice));
}

// A slice ran out but the call's own deadline has not: go on where it stopped.
bool sliceRanOut(const GpibResult& result, const Deadline& deadline) {
    // A timeout stands for a spent slice only while slicing is active and the call's own deadline
    // is still live; otherwise it reaches gpibFailureStatus as VI_ERROR_TMO.
    return deadline.cancellation() && (result.value & gpib::kTimo) && !deadline.expired();
}

size_t countOf(const GpibResult& result, size_t limit) {
    // A zero or negative count adds nothing, and a count above what was asked is cut to it, so
    // written or count can never pass the buffer size.
    return result.count <= 0 ? 0 : std::min(static_cast<size_t>(result.count), limit);
}

// Why ibdev failed, for the user.
ViStatus describeOpenFailure(const GpibResult& result, const ResourceName& name,
                             std::string& detail) {
    std::string board = "GPIB board " + std::to_string(name.board);
    std::string device = "/dev/gpib" + std::to_string(name.board);
    if (result.error == gpib::kEdvr) {
        // For system errors linux-gpib leaves errno in the count.
        int error = static_cast<int>(result.count);
        // Permission problems are reported as a busy resource, together with a hint about group
        // access.
        if (error == EACCES || error == EPERM) {
            detail = "Permission denied on " + device +
                     ". Add your user to the group that owns it (usually gpib) or add a udev "
                     "rule that opens it to that group.";
            return VI_ERROR_RSRC_BUSY;
        }
        // Any other errno means the board's device file is missing or unusable.
        detail = board + " is not configured (" + device + ": " + std::strerror(error) +
                 "); load its kernel driver and run gpib_config.";
        return VI_ERROR_INTF_NUM_NCONFIG;
    }
    if (result.error == gpib::kEneb) {
        detail = board + " is not present or is offline; check gpib.conf and run gpib_config.";
        return VI_ERROR_INTF_NUM_NCONFIG;
    }
    detail = "linux-gpib could not open address " + std::to_string(name.gpibPrimary) + " on " +
             board + " (iberr " + std::to_string(result.error) + ").";
    // Other errors fall back to the general iberr mapping.
    return gpibFailureStatus(result);
}

}  // namespace

ViStatus gpibFailureStatus(const GpibResult& result) {
    // TIMO is tested only in a non-negative status word; otherwise iberr alone decides.
    if (result.value >= 0 && (result.value & gpib::kTimo)) return VI_ERROR_TMO;
    switch (result.error) {
        case gpib::kEdvr:
            return VI_ERROR_SYSTEM_ERROR;
        case gpib::kEcic:
        case gpib::kEsac:  // not the system controller: it cannot take control either
            return VI_ERROR_NCIC;
        case gpib::kEnol:
            return VI_ERROR_NLISTENERS;
        case gpib::kEarg:
            return VI_ERROR_INV_PARAMETER;
        case gpib::kEabo:
            return VI_ERROR_ABORT;
        case gpib::kEneb:
            return VI_ERROR_INTF_NUM_NCONFIG;
        case gpib::kEcap:
            return VI_ERROR_NSUP_OPER;
        // Any iberr not listed here gives VI_ERROR_IO.
        default:
            return VI_ERROR_IO;
    }
}

ViStatus GpibTransport::open(const ResourceName& name, const OpenSettings& settings,
                             const Deadline&, std::unique_ptr<Transport>& transport) {
    std::string detail;
    ViStatus status = openWith(GpibLibrary::kSystemFile, name, settings, transport, detail);
    // The reason is stored through recordFailureDetail only when the open fails.
    if (status != VI_SUCCESS) recordFailureDetail(status, detail);
    return status;
}

ViStatus GpibTransport::openWith(const std::string& libraryFile, const ResourceName& name,
                                 const OpenSettings& settings,
                                 std::unique_ptr<Transport>& transport, std::string& detail) {
    std::shared_ptr<GpibLibrary> library;
    ViStatus status = GpibLibrary::load(libraryFile, library, detail);
    if (status != VI_SUCCESS) return status;
    // For example, secondary 3 becomes 0x63, and VI_NO_SEC_ADDR becomes 0.
    int secondary =
        name.gpibSecondary == VI_NO_SEC_ADDR ? 0 : kSecondaryOffset + name.gpibSecondary;
    // The open's own deadline is not used. ibdev gets the session's I/O timeout, and the same
    // constant seeds timeoutSet_.
    int timeout = gpibTimeoutFor(settings.ioTimeoutMs);
    // The last two arguments turn on EOI for each write and leave EOS off, which matches the
    // initial eotSet_ of 1 and eosSet_ of 0.
    GpibResult result = library->dev(name.board, name.gpibPrimary, secondary, timeout, 1, 0);
    if (result.failed(true)) return describeOpenFailure(result, name, detail);
    // On success, result.value is the device descriptor.
    transport = std::make_unique<GpibTransport>(std::move(library), result.value, timeout, name);
    return VI_SUCCESS;
}

GpibTransport::GpibTransport(std::shared_ptr<const GpibLibrary> library, int descriptor,
                             int timeout, const ResourceName& name)
    : library_(std::move(library)),
      descriptor_(descriptor),
      timeoutSet_(timeout),
      board_(name.board),
      primary_(name.gpibPrimary),
      secondary_(name.gpibSecondary) {}

GpibTransport::~GpibTransport() {
    // The poller's thread uses the descriptor, so it is joined before the descriptor goes offline.
    srqPoller_.reset();
    // close leaves descriptor_ at -1, so a closed descriptor is not taken offline twice.
    if (descriptor_ >= 0) library_->offline(descriptor_);
}

ViStatus GpibTransport::applyTimeout(const Deadline& deadline) {
    // For example, 250 ms gives 250000 µs; T100ms (constant 9) is shorter than that, so constant
    // 10, T300ms, is chosen.
    int timeout = gpibTimeoutFor(deadline.remainingMilliseconds());
    if (timeout == timeoutSet_) return VI_SUCCESS;
    GpibResult result = library_->setTimeout(descriptor_, timeout);
    if (result.failed()) return gpibFailureStatus(result);
    // The cache changes only after ibtmo succeeds, so a failed change is tried again on the next
    // call.
    timeoutSet_ = timeout;
    return VI_SUCCESS;
}

ViStatus GpibTransport::write(const uint8_t* data, size_t size, bool end, const Deadline& deadline,
                              size_t& written) {
    written = 0;
    int sendEoi = end ? 1 : 0;
    // EOI stays as the last write left it: a write without end turns it off until a write with end
    // turns it back on.
    if (sendEoi != eotSet_) {
        GpibResult result = library_->setEot(descriptor_, sendEoi);
        if (result.failed()) return gpibFailureStatus(result);
        eotSet_ = sendEoi;
    }
    for (;;) {
        // Any status other than VI_SUCCESS from abortStatus ends the call before another transfer
        // starts.
        ViStatus status = abortStatus(deadline);
        if (status == VI_SUCCESS) status = applyTimeout(nextSlice(deadline));
        if (status != VI_SUCCESS) return status;
        GpibResult result =
            library_->write(descriptor_, data + written, static_cast<long>(size - written));
        written += countOf(result, size - written);
        if (!result.failed()) break;
        // The loop goes on only when a slice ran out with bytes still unsent and the deadline
        // still live.
        if (!sliceRanOut(result, deadline) || written == size) return gpibFailureStatus(result);
    }
    // ibwrt sends everything or fails; a short count without an error is a fault.
    return written == size ? VI_SUCCESS : VI_ERROR_IO;
}

ViStatus GpibTransport::read(uint8_t* buffer, size_t capacity, const ReadSettings& settings,
                             const Deadline& deadline, size_t& count, ReadEnd& why) {
    count = 0;
    // REOS plus the character turns on stopping at it; 0 turns EOS off. For example, '\n' gives
    // kReos | 0x0A.
    int eos = settings.termCharEnabled ? gpib::kReos | settings.termChar : 0;
    if (eos != eosSet_) {
        GpibResult result = library_->setEos(descriptor_, eos);
        if (result.failed()) return gpibFailureStatus(result);
        eosSet_ = eos;
    }
    bool first = true;
    while (count < capacity) {
        // The first round always runs, so a read with an expired deadline still tries the bus
        // once. Later rounds check the deadline because transfers that return data without END do
        // not wait.
        if (!first && deadline.expired()) return VI_ERROR_TMO;
        first = false;
        ViStatus status = abortStatus(deadline);
        if (status == VI_SUCCESS) status = applyTimeout(nextSlice(deadline));
        if (status != VI_SUCCESS) return status;
        GpibResult result =
            library_->read(descriptor_, buffer + count, static_cast<long>(capacity - count));
        size_t received = countOf(result, capacity - count);
        count += received;
        if (result.failed()) {
            // Bytes from the timed-out slice stay in count, and the next slice reads on after
            // them.
            if (sliceRanOut(result, deadline)) continue;
            return gpibFailureStatus(result);
        }
        if (result.value & gpib::kEnd) {
            // END stands for EOI or the EOS character; the last byte tells them apart.
            bool onTermChar =
                settings.termCharEnabled && count > 0 && buffer[count - 1] == settings.termChar;
            why = onTermChar ? ReadEnd::termChar : ReadEnd::end;
            return VI_SUCCESS;
        }
        // Neither data, an end nor an error: asking again would spin.
        if (received == 0) return VI_ERROR_IO;
    }
    // This is reached only when the buffer is full without END. A capacity of 0 gets here without
    // any bus transfer, although the EOS setting may still have been changed.
    why = ReadEnd::maxCount;
    return VI_SUCCESS;
}

ViStatus GpibTransport::clear(const Deadline& deadline) {
    // Clear and trigger use the whole remaining deadline as one wait, not slices.
    ViStatus status = applyTimeout(deadline);
    if (status != VI_SUCCESS) return status;
    GpibResult result = library_->clear(descriptor_);
    return result.failed() ? gpibFailureStatus(result) : VI_SUCCESS;
}

ViStatus GpibTransport::readStatusByte(uint16_t& status, const Deadline& deadline) {
    if (!library_->canSerialPoll()) return VI_ERROR_NSUP_OPER;
    // A service request was answered by a poll already: its byte, with RQS, is the answer.
    uint8_t polled = 0;
    // The saved byte serves a single call; the next call polls the bus again.
    if (srqPoller_ && srqPoller_->takeStatusByte(polled)) {
        status = polled;
        return VI_SUCCESS;
    }
    ViStatus timeoutStatus = applyTimeout(deadline);
    if (timeoutStatus != VI_SUCCESS) return timeoutStatus;
    char statusByte = 0;
    GpibResult result = library_->serialPoll(descriptor_, statusByte);
    if (result.failed()) return gpibFailureStatus(result);
    // Cast through uint8_t so that a byte with its top bit set is not sign-extended into the
    // 16-bit status.
    status = static_cast<uint8_t>(statusByte);
    return VI_SUCCESS;
}

ViStatus GpibTransport::trigger(const Deadline& deadline) {
    if (!library_->canTrigger()) return VI_ERROR_NSUP_OPER;
    ViStatus status = applyTimeout(deadline);
    if (status != VI_SUCCESS) return status;
    GpibResult result = library_->trigger(descriptor_);
    return result.failed() ? gpibFailureStatus(result) : VI_SUCCESS;
}

ViStatus GpibTransport::startServiceRequests(std::function<void()> notify, const Deadline&) {
    // The poller needs both the non-blocking status read and the serial poll.
    if (!library_->canWait() || !library_->canSerialPoll()) return VI_ERROR_NSUP_OPER;
    if (descriptor_ < 0) return VI_ERROR_CONN_LOST;
    // A second call keeps the first poller, and the new notify is not used.
    if (!srqPoller_)
        srqPoller_ = std::make_unique<GpibSrqPoller>(library_, descriptor_, std::move(notify));
    return VI_SUCCESS;
}

ViStatus GpibTransport::gpibControlRen(uint16_t mode, const Deadline& deadline) {
    if (!library_->canControlRemote()) return VI_ERROR_NSUP_OPER;
    // Bus commands: unlisten, this device's listen address (and secondary address), then
    // go to local or local lockout as the mode asks.
    constexpr uint8_t kUnlisten = 0x3F, kListenBase = 0x20, kSecondaryBase = 0x60;
    constexpr uint8_t kGoToLocal = 0x01, kLocalLockout = 0x11;
    uint8_t bytes[4];
    size_t count = 0;
    auto address = [&] {
        bytes[count++] = kUnlisten;
        // For example, primary 5 gives listen address 0x25, and secondary 3 gives 0x63.
        bytes[count++] = static_cast<uint8_t>(kListenBase | primary_);
        if (secondary_ != VI_NO_SEC_ADDR)
            bytes[count++] = static_cast<uint8_t>(kSecondaryBase | secondary_);
    };
    // REN goes true before a device is addressed or locked out, and false only after the
    // go-to-local that precedes it; a plain go-to-local leaves it as it is.
    enum class Ren { leave, assertFirst, deassertFirst, deassertAfter } ren = Ren::assertFirst;
    switch (mode) {
        case VI_GPIB_REN_DEASSERT:
            ren = Ren::deassertFirst;
            break;
        case VI_GPIB_REN_ASSERT:
            break;
        case VI_GPIB_REN_DEASSERT_GTL:
            address();
            bytes[count++] = kGoToLocal;
            ren = Ren::deassertAfter;
            break;
        case VI_GPIB_REN_ASSERT_ADDRESS:
            address();
            break;
        case VI_GPIB_REN_ASSERT_LLO:
            // LLO is a universal command, so this mode addresses no device.
            bytes[count++] = kLocalLockout;
            break;
        case VI_GPIB_REN_ASSERT_ADDRESS_LLO:
            address();
            bytes[count++] = kLocalLockout;
            break;
        case VI_GPIB_REN_ADDRESS_GTL:
            address();
            bytes[count++] = kGoToLocal;
            // Go-to-local alone leaves REN as it is.
            ren = Ren::leave;
            break;
        default:
            return VI_ERROR_INV_MODE;
    }
    // One timeout covers the REN change and the command bytes.
    ViStatus status = applyTimeout(deadline);
    if (status != VI_SUCCESS) return status;
    if (ren == Ren::assertFirst || ren == Ren::deassertFirst) {
        GpibResult result = library_->setRemoteEnable(board_, ren == Ren::assertFirst);
        if (result.failed()) return gpibFailureStatus(result);
    }
    if (count > 0) {
        // Bus commands go to the board, not to the device descriptor.
        GpibResult result = library_->command(board_, bytes, static_cast<long>(count));
        if (result.failed()) return gpibFailureStatus(result);
    }
    if (ren == Ren::deassertAfter) {
        GpibResult result = library_->setRemoteEnable(board_, false);
        if (result.failed()) return gpibFailureStatus(result);
    }
    return VI_SUCCESS;
}

ViStatus GpibTransport::close(const Deadline&) {
    // The poller is stopped first, as in the destructor, so its thread never polls a descriptor
    // that is offline.
    srqPoller_.reset();
    if (descriptor_ < 0) return VI_SUCCESS;
    GpibResult result = library_->offline(descriptor_);
    // Cleared even when offline fails, so neither a repeated close nor the destructor tries it
    // again.
    descriptor_ = -1;
    return result.failed() ? gpibFailureStatus(result) : VI_SUCCESS;
}

}  // namespace vantrelvisa
