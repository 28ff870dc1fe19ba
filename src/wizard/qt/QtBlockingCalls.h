#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/BlockingCalls.h"

namespace kestrova::ui {

// Runs the engine's blocking calls on one helper thread while the user-interface thread
// keeps the windows drawn: it dispatches paint, timer and window events, never user input,
// until the call has returned. The engine waits for each call, so its steps keep their
// order; the helper thread is always the same one, so a library that keeps per-thread
// state (the text of its last failure) finds it again. Called from any thread but the
// user-interface thread, the call runs in place.
class QtBlockingCalls final : public platform::BlockingCalls {
  public:
    QtBlockingCalls();
    ~QtBlockingCalls() override;
    QtBlockingCalls(const QtBlockingCalls&) = delete;
    QtBlockingCalls& operator=(const QtBlockingCalls&) = delete;

    void run(const std::function<void()>& call) override;

  private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    std::deque<std::function<void()>> queue_;
    bool stopping_ = false;
    std::thread helper_;
};

}  // namespace kestrova::ui
