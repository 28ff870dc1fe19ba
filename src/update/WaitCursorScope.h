#pragma once

#include "platform/Host.h"

namespace kestrova {

// Keeps the application's wait cursor on between on() and off(), and off again when the
// scope ends, whatever the return path.
class WaitCursorScope {
  public:
    explicit WaitCursorScope(platform::WaitCursor* cursor) : cursor_(cursor) {}
    ~WaitCursorScope() { off(); }
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;

    void on() {
        if (cursor_ && !on_) cursor_->begin();
        on_ = true;
    }
    void off() {
        if (cursor_ && on_) cursor_->end();
        on_ = false;
    }

  private:
    platform::WaitCursor* cursor_;
    bool on_ = false;
};

}  // namespace kestrova
