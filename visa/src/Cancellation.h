#pragma once

#include <atomic>

#include "Deadline.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// Lets another thread end the blocking call of one session at once. viTerminate ends the
// call in progress; viClose ends it and every call after it. A waiting transport polls
// `descriptor()` beside its own descriptor (see waitForPeer), so the request wakes it
// without a timeout; loops that cannot poll check `requested()` between bounded slices.
class Cancellation {
  public:
    Cancellation();
    ~Cancellation();
    Cancellation(const Cancellation&) = delete;
    Cancellation& operator=(const Cancellation&) = delete;

    // Ends the call in progress; the next call starts afresh.
    void terminate();
    // Ends the call in progress and every later one, for good.
    void close();
    // At the start of a call: forgets a terminate that came before it. After close() the
    // call is refused with VI_ERROR_ABORT.
    ViStatus beginCall();

    bool requested() const { return state_.load(std::memory_order_acquire) != 0; }
    bool closed() const { return (state_.load(std::memory_order_acquire) & kClosed) != 0; }
    // Readable while a request is pending; -1 if none could be made (then only the flag and
    // bounded waits end a call).
    int descriptor() const { return fd_; }

  private:
    static constexpr unsigned kTerminated = 1;
    static constexpr unsigned kClosed = 2;
    void signal();

    int fd_ = -1;
    std::atomic<unsigned> state_{0};
    // The wake-up descriptor may be readable: set before each signal's write, so that a call
    // that finds it clear need not read the descriptor at all.
    std::atomic<bool> wakePending_{false};
};

// VI_ERROR_ABORT when the call `deadline` belongs to has been asked to end, else VI_SUCCESS.
inline ViStatus abortStatus(const Deadline& deadline) {
    const Cancellation* cancellation = deadline.cancellation();
    return cancellation && cancellation->requested() ? VI_ERROR_ABORT : VI_SUCCESS;
}

// The one wait on a peer's descriptor: until `fd` is ready for `events` (poll(2) events),
// the deadline passes (VI_ERROR_TMO) or the deadline's call is cancelled (VI_ERROR_ABORT).
// Hang-ups and errors count as ready: the following call reports them.
// (POSIX; on Windows sockets wait through net::waitCancellable.)
#if !defined(_WIN32)
ViStatus waitForPeer(int fd, short events, const Deadline& deadline);
#endif

}  // namespace vantrelvisa
