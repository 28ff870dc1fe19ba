// The formatted I/O buffers: viSetBuf, viFlush, viBufRead and viBufWrite.
#include "ObjectTable.h"
#include "formatted/SessionIo.h"
#include "trace/TracedCalls.h"
#include "vantrelvisa/vantrelvisa.h"

using namespace vantrelvisa;
using namespace vantrelvisa::formatted;

namespace {

// The largest formatted buffer viSetBuf grants.
constexpr ViUInt32 kLargestBuffer = 256u * 1024 * 1024;

// Both a flush and a discard of one buffer in one call.
bool contradicts(ViUInt16 mask, ViUInt16 flush, ViUInt16 discard) {
    // For example, a mask of VI_READ_BUF | VI_READ_BUF_DISCARD, checked with flush VI_READ_BUF and
    // discard VI_READ_BUF_DISCARD, gives true; either bit alone gives false.
    return (mask & flush) && (mask & discard);
}

}  // namespace

extern "C" {

ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size) {
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    constexpr ViUInt16 kKnown = VI_READ_BUF | VI_WRITE_BUF | VI_IO_IN_BUF | VI_IO_OUT_BUF;
    // A zero mask, or any bit outside the four buffer flags, is rejected before anything changes.
    if (mask == 0 || (mask & ~kKnown)) return VI_ERROR_INV_MASK;
    // The size limit applies only when a formatted buffer is named. VI_IO_IN_BUF alone with size 0
    // passes and ends in VI_WARN_NSUP_BUF.
    if ((mask & (VI_READ_BUF | VI_WRITE_BUF)) && (size == 0 || size > kLargestBuffer)) {
        return VI_ERROR_ALLOC;
    }
    std::lock_guard lock(session->ioMutex);
    Buffers& buffers = session->formatted;
    if (mask & VI_WRITE_BUF) {
        // What the old buffer holds is sent before its size changes.
        Deadline deadline = Deadline::never();
        if (ViStatus begun = session->beginCall(deadline); begun != VI_SUCCESS) return begun;
        ViStatus status = sendWriteBuffer(*session, session->attributes.sendEndEnabled, deadline);
        // A failed send returns here, leaving the old write size and the read buffer untouched.
        if (status < 0) return status;
        buffers.writeSize = size;
        // shrink_to_fit gives back the capacity that grew for the old size.
        buffers.out.shrink_to_fit();
    }
    if (mask & VI_READ_BUF) {
        // Unread input is dropped and the storage released before the new size takes effect.
        buffers.discardInput();
        buffers.readSize = size;
        buffers.in = {};
    }
    // Transfers go straight between the caller and the connection: there is no low-level
    // buffer whose size could be set.
    if (mask & (VI_IO_IN_BUF | VI_IO_OUT_BUF)) return VI_WARN_NSUP_BUF;
    return VI_SUCCESS;
}

static ViStatus untracedFlush(ViSession vi, ViUInt16 mask) {
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    // Only the low eight bits may be set. A mask that both flushes and discards the same buffer is
    // refused.
    if (mask == 0 || (mask & ~0xFFu) || contradicts(mask, VI_READ_BUF, VI_READ_BUF_DISCARD) ||
        contradicts(mask, VI_WRITE_BUF, VI_WRITE_BUF_DISCARD) ||
        contradicts(mask, VI_IO_IN_BUF, VI_IO_IN_BUF_DISCARD) ||
        contradicts(mask, VI_IO_OUT_BUF, VI_IO_OUT_BUF_DISCARD)) {
        return VI_ERROR_INV_MASK;
    }
    std::lock_guard lock(session->ioMutex);
    Deadline deadline = Deadline::never();
    if (ViStatus begun = session->beginCall(deadline); begun != VI_SUCCESS) return begun;
    Buffers& buffers = session->formatted;
    // The write buffer is handled before the read buffer. A failed send skips the read-buffer
    // flush, but a requested read discard still happens. Warnings are not passed on: any
    // non-negative status becomes VI_SUCCESS.
    ViStatus status = VI_SUCCESS;
    if (mask & VI_WRITE_BUF_DISCARD) buffers.out.clear();
    if (mask & VI_WRITE_BUF) {
        status = sendWriteBuffer(*session, session->attributes.sendEndEnabled, deadline);
    }
    if (mask & VI_READ_BUF_DISCARD) buffers.discardInput();
    if ((mask & VI_READ_BUF) && status >= 0) status = dropReadBuffer(*session, deadline);
    // VI_IO_IN_BUF and VI_IO_OUT_BUF: writes are sent at once and no bytes are held below
    // the formatted buffers, so there is nothing more to flush or discard.
    return status < 0 ? status : VI_SUCCESS;
}

ViStatus viFlush(ViSession vi, ViUInt16 mask) {
    return trace::call("viFlush", vi, [&] { return untracedFlush(vi, mask); });
}

static ViStatus untracedBufRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    // The count is zeroed first, so the caller sees 0 after any early error.
    if (retCnt) *retCnt = 0;
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    if (!buf && cnt) return VI_ERROR_INV_PARAMETER;
    std::lock_guard lock(session->ioMutex);
    Deadline deadline = Deadline::never();
    if (ViStatus begun = session->beginCall(deadline); begun != VI_SUCCESS) return begun;
    size_t got = 0;
    ViStatus status = bufferedRead(*session, buf, cnt, got, deadline);
    // got is copied to retCnt whatever status bufferedRead returned.
    if (retCnt) *retCnt = static_cast<ViUInt32>(got);
    return status;
}

ViStatus viBufRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    // trace::read hands the lambda the count pointer to fill; the untraced call zeroes it and then
    // sets it.
    return trace::read("viBufRead", vi, buf, cnt, retCnt,
                       [&](ViPUInt32 got) { return untracedBufRead(vi, buf, cnt, got); });
}

static ViStatus untracedBufWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    if (retCnt) *retCnt = 0;
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    if (!buf && cnt) return VI_ERROR_INV_PARAMETER;
    std::lock_guard lock(session->ioMutex);
    Deadline deadline = Deadline::never();
    if (ViStatus begun = session->beginCall(deadline); begun != VI_SUCCESS) return begun;
    size_t accepted = 0;
    ViStatus status = bufferedWrite(*session, buf, cnt, accepted, deadline);
    // accepted is reported through retCnt whatever status bufferedWrite returned.
    if (retCnt) *retCnt = static_cast<ViUInt32>(accepted);
    return status;
}

ViStatus viBufWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    return trace::write("viBufWrite", vi, buf, cnt, retCnt,
                        [&](ViPUInt32 sent) { return untracedBufWrite(vi, buf, cnt, sent); });
}

}  // extern "C"
