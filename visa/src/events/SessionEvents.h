#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "events/Event.h"

namespace vantrelvisa {

// The event mechanisms of one session: which event types are enabled for the queue and for
// handlers, the queue that viWaitOnEvent takes from, and the thread that calls handlers.
// Events are raised from any thread (a transport's reader, an asynchronous job); every
// call returns the VISA status of the operation it serves. Owned by a shared_ptr: the handler
// thread keeps it alive while a handler runs, even when the handler closes the session.
class SessionEvents : public std::enable_shared_from_this<SessionEvents> {
  public:
    SessionEvents() = default;
    ~SessionEvents();
    SessionEvents(const SessionEvents&) = delete;
    SessionEvents& operator=(const SessionEvents&) = delete;

    // VI_QUEUE, VI_HNDLR or VI_SUSPEND_HNDLR, or VI_QUEUE with one of the handler ones.
    static bool validEnableMechanism(uint16_t mechanism);

    // `session` is the handle handlers are called with; `maxQueueLength` applies from the
    // first enabling on. The caller has checked that the session can raise `type`.
    ViStatus enable(ViSession session, ViEventType type, uint16_t mechanism,
                    uint32_t maxQueueLength);
    ViStatus disable(ViEventType type, uint16_t mechanism);
    ViStatus discard(ViEventType type, uint16_t mechanism);
    // On success `event` is the occurrence taken from the queue.
    ViStatus wait(ViEventType type, uint32_t timeoutMs, std::shared_ptr<const Event>& event);
    ViStatus install(ViEventType type, ViHndlr handler, ViAddr userHandle);
    ViStatus uninstall(ViEventType type, ViHndlr handler, ViAddr userHandle);

    // Delivers one occurrence to every mechanism enabled for its type; dropped otherwise.
    void raise(std::shared_ptr<const Event> event);

    // True once an event was enabled: the queue length is fixed from then on.
    bool everEnabled() const;

    // Stops the handler thread (not from within a handler: that thread then ends by itself)
    // and ends every wait with VI_ERROR_INV_OBJECT.
    void shutDown();

  private:
    enum class HandlerMode { off, on, suspended };
    struct Enabled {
        bool queue = false;
        HandlerMode handlers = HandlerMode::off;
    };
    struct Installed {
        ViHndlr handler;
        ViAddr userHandle;
    };

    bool queueEnabledFor(ViEventType type) const;  // VI_ALL_ENABLED_EVENTS: any type
    void startHandlerThread();
    void runHandlers();
    void callHandlers(const std::shared_ptr<const Event>& event);

    mutable std::mutex mutex_;
    std::condition_variable queueChanged_;
    std::condition_variable handlerWork_;
    std::map<ViEventType, Enabled> enabled_;
    std::map<ViEventType, std::vector<Installed>> handlers_;
    std::deque<std::shared_ptr<const Event>> queue_;
    std::deque<std::shared_ptr<const Event>> suspended_;
    std::deque<std::shared_ptr<const Event>> toHandlers_;
    bool queueOverflowed_ = false;
    bool everEnabled_ = false;
    bool closed_ = false;
    uint32_t maxQueueLength_ = 50;
    ViSession session_ = 0;
    std::thread handlerThread_;
};

}  // namespace vantrelvisa
