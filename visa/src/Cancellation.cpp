#include "Cancellation.h"

#include <cstdint>

#if defined(_WIN32)

namespace vantrelvisa {

// Winsock cannot wait on a socket and an event together: there is no wake-up descriptor,
// and waits look at the flag between short slices (net::waitCancellable).
Cancellation::Cancellation() = default;
Cancellation::~Cancellation() = default;
void Cancellation::signal() {}

#else

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

namespace vantrelvisa {

Cancellation::Cancellation() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

Cancellation::~Cancellation() {
    if (fd_ >= 0) ::close(fd_);
}

void Cancellation::signal() {
    if (fd_ < 0) return;
    wakePending_.store(true, std::memory_order_release);
    uint64_t one = 1;
    // A full counter is still readable, which is all a waiter needs.
    [[maybe_unused]] ssize_t n = ::write(fd_, &one, sizeof one);
}

#endif

void Cancellation::terminate() {
    state_.fetch_or(kTerminated, std::memory_order_acq_rel);
    signal();
}

void Cancellation::close() {
    state_.fetch_or(kClosed, std::memory_order_acq_rel);
    signal();
}

ViStatus Cancellation::beginCall() {
    if (closed()) return VI_ERROR_ABORT;
        // Drain before clearing: a terminate that lands in between leaves the descriptor
        // readable, and a waiter that finds the flag clear drains it again and waits on.
#if !defined(_WIN32)
    // Only a descriptor some signal wrote to is read: calls without a request cost no
    // system call here.
    if (fd_ >= 0 && wakePending_.exchange(false, std::memory_order_acq_rel)) {
        uint64_t count = 0;
        [[maybe_unused]] ssize_t n = ::read(fd_, &count, sizeof count);
    }
#endif
    state_.fetch_and(~kTerminated, std::memory_order_acq_rel);
    return closed() ? VI_ERROR_ABORT : VI_SUCCESS;
}

#if !defined(_WIN32)
ViStatus waitForPeer(int fd, short events, const Deadline& deadline) {
    const Cancellation* cancellation = deadline.cancellation();
    for (;;) {
        if (abortStatus(deadline) != VI_SUCCESS) return VI_ERROR_ABORT;
        pollfd watch[2] = {{fd, events, 0}, {-1, POLLIN, 0}};
        nfds_t count = 1;
        if (cancellation && cancellation->descriptor() >= 0) {
            watch[1].fd = cancellation->descriptor();
            count = 2;
        }
        int ready = ::poll(watch, count, deadline.pollMilliseconds());
        if (ready < 0) {
            if (errno == EINTR) continue;
            return VI_ERROR_SYSTEM_ERROR;
        }
        if (ready == 0) {
            // poll may wake a little early; only a passed deadline is a timeout.
            if (deadline.expired()) return VI_ERROR_TMO;
            continue;
        }
        if (watch[0].revents != 0) return abortStatus(deadline);
        // Only the wake-up descriptor: a request, or a stale wake-up from before this call
        // (the flag then is clear and the loop waits on).
        if (abortStatus(deadline) != VI_SUCCESS) return VI_ERROR_ABORT;
        uint64_t drained = 0;
        [[maybe_unused]] ssize_t n = ::read(watch[1].fd, &drained, sizeof drained);
    }
}

#endif

}  // namespace vantrelvisa
