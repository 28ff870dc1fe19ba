/*
 * Runs one session's asynchronous jobs one at a time, in submission order, on a worker thread that
 * the first submit starts, and reports each job as an I/O completion event through the raise
 * callback. submit, terminate, enterCall, leaveCall and shutDown share pending_, running_ and the
 * running flags under mutex_. run releases the lock while a job's work runs, so terminate can
 * reach that job. shutDown aborts the jobs not yet started and then joins the worker, or detaches
 * it when called on the worker itself.
 */
#include "events/AsyncJobs.h"

#include <algorithm>
#include <atomic>

namespace vantrelvisa {

namespace {

// All sessions draw ids from one process-wide counter. When the counter wraps onto VI_NULL_JOB,
// the next value is taken instead, so 0 is never handed out.
ViJobId nextJobId() {
    static std::atomic<ViJobId> counter{0};
    ViJobId id = ++counter;
    return id == VI_NULL_JOB ? ++counter : id;
}

}  // namespace

AsyncJobs::~AsyncJobs() {
    shutDown();
}

ViStatus AsyncJobs::submit(const char* operation, ViBuf buffer, Work work, ViJobId& id) {
    std::lock_guard lock(mutex_);
    if (closed_) return VI_ERROR_INV_OBJECT;
    id = nextJobId();
    pending_.push_back(Job{id, operation, buffer, std::move(work)});
    // The worker holds a shared_ptr to this object and keeps it alive until run returns.
    // shared_from_this requires that a shared_ptr already owns the object when submit is called.
    if (!thread_.joinable()) thread_ = std::thread([self = shared_from_this()] { self->run(); });
    work_.notify_one();
    return VI_SUCCESS;
}

ViStatus AsyncJobs::terminate(ViJobId id, const std::function<void()>& endRunningCall) {
    std::unique_lock lock(mutex_);
    if (id != VI_NULL_JOB && id == running_) {
        // endRunningCall is called with mutex_ held, so calling back into this object from it
        // would deadlock.
        if (runningInCall_)
            endRunningCall();
        else
            runningTerminated_ = true;
        return VI_SUCCESS;
    }
    auto it = std::find_if(pending_.begin(), pending_.end(),
                           [&](const Job& job) { return job.id == id; });
    if (it == pending_.end()) return VI_ERROR_INV_JOB_ID;
    Job job = std::move(*it);
    pending_.erase(it);
    // The lock is released before completion, so a raise callback that calls back into this object
    // does not block on mutex_.
    lock.unlock();
    complete(job, VI_ERROR_ABORT, 0);
    return VI_SUCCESS;
}

void AsyncJobs::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // run returns only when closed_ is set and the queue is empty; jobs still queued after
        // closing would still run.
        work_.wait(lock, [&] { return closed_ || !pending_.empty(); });
        if (pending_.empty()) return;  // closed and nothing left
        Job job = std::move(pending_.front());
        pending_.pop_front();
        running_ = job.id;
        runningInCall_ = false;
        runningTerminated_ = false;
        lock.unlock();
        size_t count = 0;
        ViStatus status = job.work(count);
        complete(job, status, count);
        lock.lock();
        running_ = VI_NULL_JOB;
    }
}

bool AsyncJobs::enterCall() {
    std::lock_guard lock(mutex_);
    if (runningTerminated_) return false;
    runningInCall_ = true;
    return true;
}

void AsyncJobs::leaveCall() {
    std::lock_guard lock(mutex_);
    runningInCall_ = false;
}

void AsyncJobs::complete(const Job& job, ViStatus status, size_t count) {
    auto event = std::make_shared<Event>();
    event->type = VI_EVENT_IO_COMPLETION;
    event->status = status;
    event->jobId = job.id;
    event->returnCount = count;
    event->buffer = job.buffer;
    event->operationName = job.operation;
    raise_(std::move(event));
}

void AsyncJobs::shutDown() {
    std::deque<Job> dropped;
    std::thread thread;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(pending_);
        thread = std::move(thread_);
    }
    work_.notify_all();
    for (const Job& job : dropped) complete(job, VI_ERROR_ABORT, 0);
    // When shutDown runs on the worker itself, for example from the destructor after the worker
    // dropped the last reference, joining that thread is not possible, so it is detached and ends
    // by itself.
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

}  // namespace vantrelvisa
