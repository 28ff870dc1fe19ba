/*
 * Keeps one session's event state: which types are enabled for the queue and for handlers, the
 * installed handler chains, and three lists of occurrences. The lists are the queue that wait
 * reads, the occurrences held while handlers are suspended, and the occurrences waiting for the
 * handler thread. raise sorts each occurrence into these lists, and wait takes from the queue,
 * woken through queueChanged_. runHandlers runs on a thread started by the first handler enabling;
 * it takes from toHandlers_ and calls each chain through a temporary event context. All state is
 * guarded by mutex_, and handlers are called outside the lock so they can call back into the
 * session.
 */
#include "events/SessionEvents.h"

#include <algorithm>
#include <chrono>

#include "ObjectTable.h"

namespace vantrelvisa {

namespace {

constexpr uint16_t kHandlerBits = VI_HNDLR | VI_SUSPEND_HNDLR;

// Disabling accepts VI_ALL_MECH or any non-empty mix of VI_QUEUE, VI_HNDLR and VI_SUSPEND_HNDLR,
// including both handler bits together, which enabling refuses.
bool validDisableMechanism(uint16_t mechanism) {
    return mechanism == VI_ALL_MECH ||
           (mechanism != 0 && (mechanism & ~(VI_QUEUE | kHandlerBits)) == 0);
}

bool matches(ViEventType wanted, ViEventType type) {
    return wanted == VI_ALL_ENABLED_EVENTS || wanted == type;
}

// Removes the occurrences of `type` (every type for VI_ALL_ENABLED_EVENTS); true if any.
bool removeType(std::deque<std::shared_ptr<const Event>>& events, ViEventType type) {
    // remove_if moves the kept entries to the front in their original order, so anything past
    // `kept` was removed.
    auto kept = std::remove_if(events.begin(), events.end(),
                               [&](const auto& event) { return matches(type, event->type); });
    bool any = kept != events.end();
    events.erase(kept, events.end());
    return any;
}

}  // namespace

bool SessionEvents::validEnableMechanism(uint16_t mechanism) {
    uint16_t handler = mechanism & kHandlerBits;
    // A mechanism of 0, or one with any bit beyond these three, is refused.
    if (mechanism == 0 || (mechanism & ~(VI_QUEUE | kHandlerBits))) return false;
    return handler != kHandlerBits;  // a handler is either called or suspended
}

SessionEvents::~SessionEvents() {
    shutDown();
}

ViStatus SessionEvents::enable(ViSession session, ViEventType type, uint16_t mechanism,
                               uint32_t maxQueueLength) {
    if (!validEnableMechanism(mechanism)) return VI_ERROR_INV_MECH;
    bool start = false;
    ViStatus status = VI_SUCCESS;
    {
        std::lock_guard lock(mutex_);
        if (closed_) return VI_ERROR_INV_OBJECT;
        // Enabling handlers needs at least one handler installed for this exact type; the []
        // lookup leaves an empty list behind for the type.
        if ((mechanism & VI_HNDLR) && handlers_[type].empty()) return VI_ERROR_HNDLR_NINSTALLED;
        // Only the first enable fixes the queue length; the maxQueueLength of later calls is
        // ignored.
        if (!everEnabled_) {
            maxQueueLength_ = maxQueueLength;
            everEnabled_ = true;
        }
        session_ = session;
        Enabled& state = enabled_[type];
        if (mechanism & VI_QUEUE) {
            // VI_SUCCESS_EVENT_EN reports that a requested mechanism was already in that state,
            // while the other requested mechanisms are still applied.
            if (state.queue) status = VI_SUCCESS_EVENT_EN;
            state.queue = true;
        }
        if (mechanism & kHandlerBits) {
            HandlerMode wanted = (mechanism & VI_HNDLR) ? HandlerMode::on : HandlerMode::suspended;
            if (state.handlers == wanted) status = VI_SUCCESS_EVENT_EN;
            state.handlers = wanted;
            if (wanted == HandlerMode::on) {
                // Occurrences held while handlers were suspended are delivered now.
                for (auto it = suspended_.begin(); it != suspended_.end();) {
                    if ((*it)->type == type) {
                        toHandlers_.push_back(*it);
                        it = suspended_.erase(it);
                    } else {
                        ++it;
                    }
                }
                // The thread is started after the lock is released, because startHandlerThread
                // takes mutex_ itself.
                start = true;
            }
        }
    }
    if (start) startHandlerThread();
    // The handler thread is woken even when nothing new was raised, so it picks up the occurrences
    // just moved from the suspended list.
    handlerWork_.notify_all();
    return status;
}

ViStatus SessionEvents::disable(ViEventType type, uint16_t mechanism) {
    if (!validDisableMechanism(mechanism)) return VI_ERROR_INV_MECH;
    std::lock_guard lock(mutex_);
    bool changed = false;
    // enabled_ only holds types that were enabled at some point, and VI_ALL_ENABLED_EVENTS goes
    // over all of them.
    for (auto& [eventType, state] : enabled_) {
        if (!matches(type, eventType)) continue;
        if ((mechanism & VI_QUEUE) && state.queue) {
            state.queue = false;
            changed = true;
        }
        if ((mechanism & kHandlerBits) && state.handlers != HandlerMode::off) {
            state.handlers = HandlerMode::off;
            changed = true;
        }
    }
    // Waits for a type that is no longer queued end with VI_ERROR_NENABLED.
    queueChanged_.notify_all();
    // VI_SUCCESS_EVENT_DIS means every requested mechanism was already off, which includes a type
    // that was never enabled.
    return changed ? VI_SUCCESS : VI_SUCCESS_EVENT_DIS;
}

ViStatus SessionEvents::discard(ViEventType type, uint16_t mechanism) {
    // VI_HNDLR is not accepted here, because only the queue and the suspended list hold
    // occurrences that can be discarded.
    if (mechanism != VI_QUEUE && mechanism != VI_SUSPEND_HNDLR && mechanism != VI_ALL_MECH &&
        mechanism != (VI_QUEUE | VI_SUSPEND_HNDLR))
        return VI_ERROR_INV_MECH;
    std::lock_guard lock(mutex_);
    bool any = false;
    if (mechanism & VI_QUEUE) {
        any = removeType(queue_, type) || any;
        // Once the queue is empty, the overflow mark is cleared so the next wait does not report
        // an old loss.
        if (queue_.empty()) queueOverflowed_ = false;
    }
    if (mechanism & VI_SUSPEND_HNDLR) any = removeType(suspended_, type) || any;
    return any ? VI_SUCCESS : VI_SUCCESS_QUEUE_EMPTY;
}

bool SessionEvents::queueEnabledFor(ViEventType type) const {
    for (const auto& [eventType, state] : enabled_)
        if (state.queue && matches(type, eventType)) return true;
    return false;
}

ViStatus SessionEvents::wait(ViEventType type, uint32_t timeoutMs,
                             std::shared_ptr<const Event>& event) {
    event.reset();
    using Clock = std::chrono::steady_clock;
    const bool forever = timeoutMs == VI_TMO_INFINITE;
    // The time limit is fixed once here, so wakeups for other types do not extend it.
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (closed_) return VI_ERROR_INV_OBJECT;
        // This is checked on every wakeup, so a disable from another thread ends the wait with
        // VI_ERROR_NENABLED.
        if (!queueEnabledFor(type)) return VI_ERROR_NENABLED;
        auto found = std::find_if(queue_.begin(), queue_.end(),
                                  [&](const auto& queued) { return matches(type, queued->type); });
        if (found != queue_.end()) {
            event = *found;
            queue_.erase(found);
            // The overflow warning replaces the other success codes once and clears the mark; the
            // event is still returned.
            if (queueOverflowed_) {
                queueOverflowed_ = false;
                return VI_WARN_QUEUE_OVERFLOW;
            }
            bool more = std::any_of(queue_.begin(), queue_.end(), [&](const auto& queued) {
                return matches(type, queued->type);
            });
            return more ? VI_SUCCESS_QUEUE_NEMPTY : VI_SUCCESS;
        }
        if (forever) {
            queueChanged_.wait(lock);
        } else if (queueChanged_.wait_until(lock, until) == std::cv_status::timeout) {
            // One last look: the event may have come with the timeout.
            if (std::none_of(queue_.begin(), queue_.end(),
                             [&](const auto& queued) { return matches(type, queued->type); }))
                return VI_ERROR_TMO;
        }
    }
}

ViStatus SessionEvents::install(ViEventType type, ViHndlr handler, ViAddr userHandle) {
    if (!handler) return VI_ERROR_INV_HNDLR_REF;
    std::lock_guard lock(mutex_);
    // The same handler with the same user handle can be installed twice, and each becomes its own
    // entry in the chain.
    handlers_[type].push_back({handler, userHandle});
    return VI_SUCCESS;
}

ViStatus SessionEvents::uninstall(ViEventType type, ViHndlr handler, ViAddr userHandle) {
    std::lock_guard lock(mutex_);
    auto& list = handlers_[type];
    // VI_ANY_HNDLR removes every handler of the type, whatever its user handle.
    auto kept = std::remove_if(list.begin(), list.end(), [&](const Installed& installed) {
        return !handler || (installed.handler == handler && installed.userHandle == userHandle);
    });
    // When nothing matches, the list is left as it was.
    if (kept == list.end()) return VI_ERROR_INV_HNDLR_REF;
    list.erase(kept, list.end());
    return VI_SUCCESS;
}

void SessionEvents::raise(std::shared_ptr<const Event> event) {
    std::lock_guard lock(mutex_);
    if (closed_) return;
    auto it = enabled_.find(event->type);
    // A type that was never enabled is dropped here. A type that was enabled and later disabled
    // has both mechanisms off and is dropped by the checks below.
    if (it == enabled_.end()) return;
    const Enabled& state = it->second;
    if (state.queue) {
        // A full queue keeps what it holds; the next wait reports that some were lost.
        if (queue_.size() < maxQueueLength_) {
            queue_.push_back(event);
            queueChanged_.notify_all();
        } else {
            queueOverflowed_ = true;
        }
    }
    if (state.handlers == HandlerMode::on) {
        toHandlers_.push_back(event);
        handlerWork_.notify_one();
    } else if (state.handlers == HandlerMode::suspended && suspended_.size() < maxQueueLength_) {
        suspended_.push_back(std::move(event));
    }
}

bool SessionEvents::everEnabled() const {
    std::lock_guard lock(mutex_);
    return everEnabled_;
}

void SessionEvents::startHandlerThread() {
    std::lock_guard lock(mutex_);
    // At most one handler thread exists, and none is started after shutDown.
    if (handlerThread_.joinable() || closed_) return;
    handlerThread_ = std::thread([self = shared_from_this()] { self->runHandlers(); });
}

void SessionEvents::runHandlers() {
    std::unique_lock lock(mutex_);
    for (;;) {
        handlerWork_.wait(lock, [&] { return closed_ || !toHandlers_.empty(); });
        if (closed_) return;
        auto event = std::move(toHandlers_.front());
        toHandlers_.pop_front();
        lock.unlock();
        callHandlers(event);
        lock.lock();
    }
}

void SessionEvents::callHandlers(const std::shared_ptr<const Event>& event) {
    std::vector<Installed> chain;
    ViSession session = 0;
    {
        std::lock_guard lock(mutex_);
        auto it = handlers_.find(event->type);
        // The chain is copied, so handlers can install or uninstall during the calls without
        // changing this run.
        if (it != handlers_.end()) chain = it->second;
        session = session_;
    }
    if (chain.empty()) return;
    // Every handler sees the occurrence through a context of its own call; the context is
    // closed when the handlers have returned (also when a handler closed it itself).
    auto context = std::make_shared<VisaObject>();
    context->kind = VisaObject::Kind::event;
    context->manager = session;
    context->event = event;
    // The context is added to the object table, so the handle given to the handlers refers to a
    // live object while the chain runs.
    ViEvent handle = ObjectTable::instance().add(std::move(context));
    // The handler installed last is called first.
    for (auto installed = chain.rbegin(); installed != chain.rend(); ++installed) {
        // A handler that returns VI_SUCCESS_NCHAIN stops the rest of the chain from being called.
        if (installed->handler(session, event->type, handle, installed->userHandle) ==
            VI_SUCCESS_NCHAIN)
            break;
    }
    ObjectTable::instance().remove(handle);
}

void SessionEvents::shutDown() {
    std::thread handlerThread;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        // Occurrences still held are discarded without being delivered, and woken waiters return
        // because closed_ is set.
        queue_.clear();
        suspended_.clear();
        toHandlers_.clear();
        handlerThread = std::move(handlerThread_);
    }
    queueChanged_.notify_all();
    handlerWork_.notify_all();
    if (!handlerThread.joinable()) return;
    // A handler that closes its own session must not wait for itself.
    if (handlerThread.get_id() == std::this_thread::get_id())
        handlerThread.detach();
    else
        handlerThread.join();
}

}  // namespace vantrelvisa
