#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "events/Event.h"

namespace vantrelvisa {

// The asynchronous transfers of one session (viReadAsync, viWriteAsync): run one after the
// other on a thread of the library, each ending with a VI_EVENT_IO_COMPLETION occurrence
// that carries its job id, status, count and buffer.
class AsyncJobs : public std::enable_shared_from_this<AsyncJobs> {
  public:
    // Does the transfer; returns its VISA status and sets the bytes moved.
    using Work = std::function<ViStatus(size_t& count)>;
    using Raise = std::function<void(std::shared_ptr<const Event>)>;

    explicit AsyncJobs(Raise raise) : raise_(std::move(raise)) {}
    ~AsyncJobs();
    AsyncJobs(const AsyncJobs&) = delete;
    AsyncJobs& operator=(const AsyncJobs&) = delete;

    // Queues a job and gives its id (never VI_NULL_JOB).
    ViStatus submit(const char* operation, ViBuf buffer, Work work, ViJobId& id);

    // A job that has not started yet is dropped and completes with VI_ERROR_ABORT
    // (VI_SUCCESS). The running one ends with VI_ERROR_ABORT too: `endRunningCall` (the
    // session's viTerminate) ends its call if it is under way, else the job ends when its
    // call would begin. An unknown id gives VI_ERROR_INV_JOB_ID.
    ViStatus terminate(ViJobId id, const std::function<void()>& endRunningCall);

    // The running job's work, with the session's I/O lock held: `enterCall` once its call
    // has begun (false: the job was terminated before, it ends with VI_ERROR_ABORT), and
    // `leaveCall` when the call is over, so that a terminate never reaches a later call.
    bool enterCall();
    void leaveCall();

    // Drops the jobs not yet started (each completes with VI_ERROR_ABORT) and waits for the
    // running one.
    void shutDown();

  private:
    struct Job {
        ViJobId id;
        std::string operation;
        ViBuf buffer;
        Work work;
    };
    void run();
    void complete(const Job& job, ViStatus status, size_t count);

    Raise raise_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<Job> pending_;
    ViJobId running_ = VI_NULL_JOB;
    bool runningInCall_ = false;
    bool runningTerminated_ = false;
    bool closed_ = false;
    std::thread thread_;
};

}  // namespace vantrelvisa
