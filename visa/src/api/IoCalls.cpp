// Entry points of basic I/O on an instrument session.
#include "ObjectTable.h"
#include "trace/TracedCalls.h"
#include "vantrelvisa/vantrelvisa.h"

using namespace vantrelvisa;

extern "C" {

static ViStatus untracedWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    // Zeroed before any check, so every failure reports no bytes moved.
    if (retCnt) *retCnt = 0;
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    // A null buffer is allowed only with a zero count.
    if (!buf && cnt) return VI_ERROR_INV_PARAMETER;
    std::lock_guard lock(session->ioMutex);
    size_t written = 0;
    // Called with no deadline argument, unlike the formatted and file calls.
    ViStatus status = session->write(buf, cnt, written);
    // Bytes written so far are reported even when status is an error.
    if (retCnt) *retCnt = static_cast<ViUInt32>(written);
    return status;
}

ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    return trace::write("viWrite", vi, buf, cnt, retCnt,
                        [&](ViPUInt32 sent) { return untracedWrite(vi, buf, cnt, sent); });
}

static ViStatus untracedRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    if (retCnt) *retCnt = 0;
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    // A zero count with a null buffer reaches session->read.
    if (!buf && cnt) return VI_ERROR_INV_PARAMETER;
    std::lock_guard lock(session->ioMutex);
    size_t count = 0;
    ViStatus status = session->read(buf, cnt, count);
    // The partial count is reported whatever the status.
    if (retCnt) *retCnt = static_cast<ViUInt32>(count);
    return status;
}

ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) {
    return trace::read("viRead", vi, buf, cnt, retCnt,
                       [&](ViPUInt32 got) { return untracedRead(vi, buf, cnt, got); });
}

static ViStatus untracedClear(ViSession vi) {
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    std::lock_guard lock(session->ioMutex);
    // Runs under the I/O lock, so it waits for any read or write running on the session.
    return session->clear();
}

ViStatus viClear(ViSession vi) {
    return trace::call("viClear", vi, [&] { return untracedClear(vi); });
}

static ViStatus untracedReadSTB(ViSession vi, ViPUInt16 status) {
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    // The output pointer is checked before locking; a null one never reaches the device.
    if (!status) return VI_ERROR_INV_PARAMETER;
    std::lock_guard lock(session->ioMutex);
    return session->readStatusByte(*status);
}

ViStatus viReadSTB(ViSession vi, ViPUInt16 status) {
    return trace::readStatusByte(vi, status, [&] { return untracedReadSTB(vi, status); });
}

static ViStatus untracedAssertTrigger(ViSession vi, ViUInt16 protocol) {
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    // Only protocol 0 is accepted; any other value gives VI_ERROR_INV_PROT without touching the
    // device.
    if (protocol != 0) return VI_ERROR_INV_PROT;
    std::lock_guard lock(session->ioMutex);
    return session->trigger();
}

ViStatus viAssertTrigger(ViSession vi, ViUInt16 protocol) {
    return trace::call("viAssertTrigger", vi, [&] { return untracedAssertTrigger(vi, protocol); });
}

ViStatus viTerminate(ViObject vi, ViUInt16 degree, ViJobId jobId) {
    auto object = ObjectTable::instance().find(vi);
    if (!object) return VI_ERROR_INV_OBJECT;
    // Any degree other than VI_NULL is refused before the object kind is checked.
    if (degree != VI_NULL) return VI_ERROR_INV_DEGREE;
    // Event contexts and other non-instrument objects answer VI_ERROR_NSUP_OPER.
    if (object->kind != VisaObject::Kind::instrument) return VI_ERROR_NSUP_OPER;
    Session& session = *object->session;
    // An asynchronous job: one not started yet ends with VI_ERROR_ABORT, the running one's
    // call ends as below.
    if (jobId != VI_NULL_JOB) return session.jobs->terminate(jobId, [&] { session.terminate(); });
    // VI_NULL: every call now running on the session. Not under the session's I/O lock: the
    // call to end holds it.
    session.terminate();
    // With VI_NULL_JOB the result is always success, whether or not a call was running.
    return VI_SUCCESS;
}

}  // extern "C"
