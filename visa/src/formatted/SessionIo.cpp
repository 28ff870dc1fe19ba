/*
 * Connects the formatted printer and scanner to a session's write and read buffers, and carries
 * out the buffered read, buffered write and flush actions on them. SessionOutput appends to
 * session.formatted.out, sending without END each time the buffer reaches writeSize and on
 * endMessage with END per sendEndEnabled. SessionInput refills session.formatted.in from the
 * device one read at a time, and the unread rest stays there across calls. sessionPrintf and
 * sessionScanf make one of these per call over the caller's deadline, then apply the
 * VI_FLUSH_ON_ACCESS modes; both objects keep references to the session and deadline, so they must
 * not outlive the call.
 */
#include "formatted/SessionIo.h"

#include <algorithm>
#include <cstring>

namespace vantrelvisa::formatted {

// unsentFrom_ is the buffer size when this output starts, so takeBack never removes bytes queued
// by earlier calls.
SessionOutput::SessionOutput(Session& session, const Deadline& deadline)
    : session_(session), deadline_(deadline), unsentFrom_(session.formatted.out.size()) {}

ViStatus SessionOutput::put(const uint8_t* data, size_t size) {
    Buffers& b = session_.formatted;
    const size_t capacity = b.writeSize.load();
    while (size > 0) {
        // Room left in the buffer; the inner min keeps it at zero instead of wrapping when the
        // buffer already holds capacity or more. Example: capacity 8, 5 queued, 10 to put: 3 are
        // copied, the full buffer is sent, then the other 7 are queued.
        const size_t n = std::min(size, capacity - std::min(capacity, b.out.size()));
        b.out.insert(b.out.end(), data, data + n);
        data += n;
        size -= n;
        // Counts bytes taken into the buffer even if a later send fails, so bufferedWrite can
        // report how much was accepted.
        accepted_ += n;
        if (b.out.size() >= capacity) {
            // A full buffer goes out without END because the message goes on; a failed send stops
            // the put partway.
            ViStatus status = send(false);
            if (status < 0) return status;
        }
    }
    return VI_SUCCESS;
}

ViStatus SessionOutput::endMessage() {
    return send(session_.attributes.sendEndEnabled);
}

ViStatus SessionOutput::send(bool end) {
    // Whatever the buffer holds after this was added by this output.
    unsentFrom_ = 0;
    return sendWriteBuffer(session_, end, deadline_);
}

void SessionOutput::takeBack() {
    std::vector<uint8_t>& out = session_.formatted.out;
    out.resize(std::min(out.size(), unsentFrom_));
}

ViStatus sendWriteBuffer(Session& session, bool end, const Deadline& deadline) {
    std::vector<uint8_t>& out = session.formatted.out;
    // An empty buffer makes no device write, so a flush with nothing queued sends no empty
    // message.
    if (out.empty()) return VI_SUCCESS;
    size_t written = 0;
    ViStatus status = session.write(out.data(), out.size(), end, deadline, written);
    // What was sent leaves the buffer; after a failure the unsent rest is dropped too, so
    // that it is not glued to the front of the next message.
    out.clear();
    // Positive completion codes from the write become VI_SUCCESS, and `written` is not passed on.
    return status < 0 ? status : VI_SUCCESS;
}

SessionInput::SessionInput(Session& session, const Deadline& deadline)
    : session_(session), deadline_(deadline) {
    // A message that was used up to its end is over: the next byte starts a new one.
    Buffers& b = session_.formatted;
    if (b.inUsedUp() && b.inEnded()) b.discardInput();
}

void SessionInput::fill() {
    Buffers& b = session_.formatted;
    // At least one byte, so a read buffer size of zero still reads; the vector is reallocated only
    // when the size changed.
    const size_t capacity = std::max<uint32_t>(1, b.readSize.load());
    if (b.in.size() != capacity) b.in.assign(capacity, 0);
    b.inPosition = 0;
    size_t count = 0;
    ViStatus status = session_.read(b.in.data(), capacity, count, deadline_);
    // After a failed read the buffer counts as empty and failure_ is latched, which makes peek
    // stop reading.
    b.inLength = status < 0 ? 0 : count;
    if (status < 0) {
        b.inEnd = VI_SUCCESS_MAX_CNT;
        failure_ = status;
        return;
    }
    // END and the termination character are kept as they are; any other success code is stored as
    // VI_SUCCESS_MAX_CNT, the message not yet ended.
    b.inEnd = status == VI_SUCCESS || status == VI_SUCCESS_TERM_CHAR ? status : VI_SUCCESS_MAX_CNT;
}

int SessionInput::peek(bool throughEnd) {
    Buffers& b = session_.formatted;
    for (;;) {
        // Buffered bytes are served before any failure or end is checked.
        if (!b.inUsedUp()) return b.in[b.inPosition];
        if (failure_ != VI_SUCCESS) return -1;
        if (b.inEnded() && !throughEnd) return -1;
        // A device that keeps sending (blanks, text without END, empty messages) does not
        // hold the call past its deadline, however fast each read returns.
        if (fills_ > 0 && deadline_.expired()) {
            failure_ = VI_ERROR_TMO;
            return -1;
        }
        ++fills_;
        fill();
    }
}

size_t SessionInput::take(uint8_t* into, size_t max, bool throughEnd) {
    if (max == 0 || peek(throughEnd) < 0) return 0;
    Buffers& b = session_.formatted;
    // Copies at most what is left of the current fill; peek above has made sure at least one byte
    // is there, and callers loop for more.
    const size_t n = std::min(max, b.inLength - b.inPosition);
    std::memcpy(into, b.in.data() + b.inPosition, n);
    b.inPosition += n;
    return n;
}

ViStatus SessionInput::finishScan() {
    Buffers& b = session_.formatted;
    if (b.inEnded()) {
        const size_t left = b.inLength - b.inPosition;
        const uint8_t* rest = b.in.data() + b.inPosition;
        // Only a lone LF or CR LF as the whole rest is consumed, e.g. "\r\n" at END; then the next
        // SessionInput sees the message used up and starts a new one. Other leftovers stay for the
        // next scan.
        if ((left == 1 && rest[0] == '\n') || (left == 2 && rest[0] == '\r' && rest[1] == '\n')) {
            b.inPosition = b.inLength;
        }
    }
    // The terminator is consumed before a read failure is reported, and a failure skips the
    // flush-on-access read.
    if (failure_ < 0) return failure_;
    if (session_.attributes.readBufferMode == VI_FLUSH_ON_ACCESS) {
        return dropReadBuffer(session_, deadline_);
    }
    return VI_SUCCESS;
}

ViStatus dropReadBuffer(Session& session, const Deadline& deadline) {
    Buffers& b = session.formatted;
    // Bytes of a message whose end has not come: read on to its end, so that the next scan
    // starts with a new message.
    const bool midMessage = b.inLength > 0 && !b.inEnded();
    b.discardInput();
    if (!midMessage) return VI_SUCCESS;
    uint8_t sink[4096];
    // The first read always runs and the deadline is checked only between reads; reading goes on
    // while each read fills the 4096-byte sink without end.
    for (bool first = true;; first = false) {
        if (!first && deadline.expired()) return VI_ERROR_TMO;
        size_t count = 0;
        ViStatus status = session.read(sink, sizeof sink, count, deadline);
        if (status < 0) return status;
        if (status != VI_SUCCESS_MAX_CNT) return VI_SUCCESS;
    }
}

ViStatus bufferedRead(Session& session, uint8_t* buffer, size_t count, size_t& got,
                      const Deadline& deadline) {
    got = 0;
    // A zero count touches neither buffer nor device.
    if (count == 0) return VI_SUCCESS_MAX_CNT;
    SessionInput input(session, deadline);
    Buffers& b = session.formatted;
    while (got < count) {
        const size_t n = input.take(buffer + got, count - got);
        got += n;
        if (n == 0) break;
        // Stops at the message's end with the code its ending read gave, even when fewer than
        // count bytes arrived.
        if (b.inUsedUp() && b.inEnded()) return b.inEnd;
    }
    if (input.failure() < 0) return input.failure();
    if (got < count && b.inUsedUp() && b.inEnded()) return b.inEnd;
    // All count bytes arrived and the message has not ended.
    return VI_SUCCESS_MAX_CNT;
}

ViStatus bufferedWrite(Session& session, const uint8_t* data, size_t count, size_t& accepted,
                       const Deadline& deadline) {
    SessionOutput output(session, deadline);
    ViStatus status = output.put(data, count);
    accepted = output.accepted();
    // The flush happens only when every byte was queued without error.
    if (status == VI_SUCCESS && session.attributes.writeBufferMode == VI_FLUSH_ON_ACCESS) {
        status = sendWriteBuffer(session, session.attributes.sendEndEnabled, deadline);
    }
    return status;
}

ViStatus sessionPrintf(Session& session, const char* format, FormatArgs& args,
                       const Deadline& deadline) {
    SessionOutput output(session, deadline);
    ViStatus status = formatOutput(format, args, output);
    // A format error takes back this call's queued output so no half message stays in the buffer;
    // device errors return without takeBack.
    if (status == VI_ERROR_INV_FMT || status == VI_ERROR_NSUP_FMT ||
        status == VI_ERROR_INV_PARAMETER) {
        output.takeBack();
        return status;
    }
    if (status < 0) return status;
    if (session.attributes.writeBufferMode == VI_FLUSH_ON_ACCESS) {
        return sendWriteBuffer(session, session.attributes.sendEndEnabled, deadline);
    }
    return VI_SUCCESS;
}

ViStatus sessionScanf(Session& session, const char* format, FormatArgs& args,
                      const Deadline& deadline) {
    SessionInput input(session, deadline);
    ViStatus status = scanInput(format, args, input);
    // finishScan runs even after a failed scan, so the trailing LF is consumed; the scan's own
    // error still wins over finishScan's.
    ViStatus finished = input.finishScan();
    if (status < 0) return status;
    return finished;
}

}  // namespace vantrelvisa::formatted
