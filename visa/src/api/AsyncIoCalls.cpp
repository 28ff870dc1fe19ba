// Entry points of asynchronous I/O: the transfer runs as a job of the session and ends with
// a VI_EVENT_IO_COMPLETION occurrence.
#include "ObjectTable.h"
#include "vantrelvisa/vantrelvisa.h"

using namespace vantrelvisa;

namespace {

ViStatus submit(ViSession vi, const char* operation, ViBuf buffer, ViUInt32 count, bool reading,
                ViPJobId jobId) {
    if (jobId) *jobId = VI_NULL_JOB;
    auto session = ObjectTable::instance().instrument(vi);
    if (!session) return VI_ERROR_INV_OBJECT;
    if (!buffer && count) return VI_ERROR_INV_PARAMETER;
    // The job holds the session weakly: a closed session's jobs end instead of running.
    auto work = [weak = std::weak_ptr<Session>(session), buffer, count,
                 reading](size_t& done) -> ViStatus {
        done = 0;
        auto alive = weak.lock();
        if (!alive) return VI_ERROR_INV_OBJECT;
        std::lock_guard lock(alive->ioMutex);
        // A cancellable call, as a synchronous one: viTerminate with the job's id ends it.
        Deadline deadline = Deadline::never();
        ViStatus status = alive->beginCall(deadline);
        if (status != VI_SUCCESS) return status;
        if (!alive->jobs->enterCall()) return VI_ERROR_ABORT;
        status =
            reading ? alive->read(buffer, count, done, deadline)
                    : alive->write(buffer, count, alive->attributes.sendEndEnabled, deadline, done);
        alive->jobs->leaveCall();
        return status;
    };
    ViJobId id = VI_NULL_JOB;
    ViStatus status = session->jobs->submit(operation, buffer, std::move(work), id);
    if (jobId) *jobId = id;
    return status;
}

}  // namespace

extern "C" {

ViStatus viReadAsync(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPJobId jobId) {
    return submit(vi, "viReadAsync", buf, cnt, true, jobId);
}

ViStatus viWriteAsync(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPJobId jobId) {
    // The buffer is handed back through VI_ATTR_BUFFER as the caller gave it.
    return submit(vi, "viWriteAsync", const_cast<ViBuf>(buf), cnt, false, jobId);
}

}  // extern "C"
