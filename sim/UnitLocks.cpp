/*
 * Keeps each client's locks in holders_ and the name of the shared lock in sharedName_, both
 * guarded by mutex_; changed_ is notified whenever a release changes them. lock and awaitTurn
 * block in waitFor, which also wakes every 100 ms to check whether the peer has gone, because a
 * closed connection never notifies the condition. grantable decides lock requests and
 * mayOperateLocked decides whether a client's commands may run; both expect mutex_ to be held.
 */
#include "sim/UnitLocks.h"

#include "sim/Net.h"

namespace kestrova::sim {
namespace {

// Bounds how long a waiting thread takes to notice that its peer has gone.
constexpr auto kSlice = std::chrono::milliseconds(100);

#ifndef POLLRDHUP
#define POLLRDHUP 0  // without it a peer's close is seen once the unit shuts the connection
#endif

// The peer closed or the unit shut the connection down.
bool peerGone(SocketHandle fd) {
#ifdef _WIN32
    pollfd p{fd, POLLRDNORM, 0};  // WSAPoll needs an event to watch; only hang-ups count
#else
    pollfd p{fd, POLLRDHUP, 0};
#endif
    // A zero timeout only polls; the result counts only when one of the hang-up or error bits came
    // back.
    return pollSockets(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR | POLLNVAL));
}

}  // namespace

template <typename Ready>
bool UnitLocks::waitFor(std::unique_lock<std::mutex>& lock, Ready ready,
                        std::optional<std::chrono::steady_clock::time_point> until,
                        SocketHandle fd) {
    while (!ready()) {
        const auto now = std::chrono::steady_clock::now();
        if (until && now >= *until) return false;
        // The poll runs with the mutex released, so other threads are not held up by the system
        // call.
        lock.unlock();
        const bool gone = peerGone(fd);
        lock.lock();
        if (gone) return false;
        auto slice = now + kSlice;
        // Clamps the wait to the deadline, so a timeout is not overshot by up to one slice.
        if (until && *until < slice) slice = *until;
        changed_.wait_until(lock, slice);
    }
    return true;
}

bool UnitLocks::grantable(Client client, std::string_view name) const {
    // A client without an entry holds neither lock.
    Held mine;
    if (auto it = holders_.find(client); it != holders_.end()) mine = it->second;
    for (const auto& [other, held] : holders_) {
        if (other == client) continue;
        if (held.exclusive) return false;
        // An exclusive request is blocked by another client's shared lock unless the requester
        // holds that shared lock too.
        if (held.shared && name.empty() && !mine.shared) return false;
        // sharedName_ is compared only while some other client holds the shared lock.
        if (held.shared && !name.empty() && name != sharedName_) return false;
    }
    return true;
}

UnitLocks::Outcome UnitLocks::lock(Client client, std::string_view name,
                                   std::chrono::milliseconds timeout, SocketHandle fd) {
    std::unique_lock lock(mutex_);
    if (auto it = holders_.find(client); it != holders_.end()) {
        // Only a repeat of the same kind of lock counts as already held; a shared holder asking
        // for exclusive goes on to wait, which raises its lock.
        if (name.empty() ? it->second.exclusive : it->second.shared) return Outcome::alreadyHeld;
    }
    const auto until = std::chrono::steady_clock::now() + timeout;
    if (!waitFor(
            lock, [&] { return grantable(client, name); }, until, fd))
        return Outcome::refused;
    // operator[] creates the entry only now, after the grant, so a waiting or refused client never
    // appears in holders_.
    Held& mine = holders_[client];
    if (name.empty()) {
        mine.exclusive = true;
    } else {
        bool anyShared = false;
        for (const auto& [other, held] : holders_) anyShared = anyShared || held.shared;
        // The first holder of a shared lock names it; this client's new entry is not yet shared,
        // so it does not count.
        if (!anyShared) sharedName_ = name;
        mine.shared = true;
    }
    return Outcome::granted;
}

UnitLocks::Released UnitLocks::release(Client client) {
    std::lock_guard lock(mutex_);
    auto it = holders_.find(client);
    if (it == holders_.end()) return Released::none;
    // Releases one layer at a time: a client that raised from shared to exclusive drops the
    // exclusive lock first and keeps the shared one.
    Released released = Released::shared;
    if (it->second.exclusive) {
        it->second.exclusive = false;
        released = Released::exclusive;
    } else {
        it->second.shared = false;
    }
    // Erasing entries that hold nothing keeps holders_ limited to actual holders, which info
    // relies on.
    if (!it->second.exclusive && !it->second.shared) holders_.erase(it);
    changed_.notify_all();
    return released;
}

void UnitLocks::releaseAll(Client client) {
    std::lock_guard lock(mutex_);
    // Waiters are woken only if the client held something.
    if (holders_.erase(client) > 0) changed_.notify_all();
}

bool UnitLocks::mayOperateLocked(Client client) const {
    Held mine;
    if (auto it = holders_.find(client); it != holders_.end()) mine = it->second;
    if (mine.exclusive) return true;
    for (const auto& [other, held] : holders_) {
        if (other == client) continue;
        if (held.exclusive) return false;
        // A shared lock held by others shuts out any client that does not share it.
        if (held.shared && !mine.shared) return false;
    }
    return true;
}

bool UnitLocks::mayOperate(Client client) const {
    std::lock_guard lock(mutex_);
    return mayOperateLocked(client);
}

bool UnitLocks::awaitTurn(Client client, std::optional<std::chrono::milliseconds> timeout,
                          SocketHandle fd) {
    std::unique_lock lock(mutex_);
    std::optional<std::chrono::steady_clock::time_point> until;
    if (timeout) until = std::chrono::steady_clock::now() + *timeout;
    // Without a timeout, only the lock becoming free or the peer leaving ends the wait.
    return waitFor(
        lock, [&] { return mayOperateLocked(client); }, until, fd);
}

UnitLocks::Info UnitLocks::info() const {
    std::lock_guard lock(mutex_);
    Info info;
    for (const auto& [client, held] : holders_) {
        info.exclusive = info.exclusive || held.exclusive;
        // Each entry holds at least one lock, so this counts holders.
        ++info.holders;
    }
    return info;
}

}  // namespace kestrova::sim
