#pragma once

#include <QStringList>
#include <string>

#include "platform/Clock.h"
#include "platform/Host.h"

namespace kestrova::ui {

// Dispatches the pending events of the user-interface thread that keep the windows drawn
// (paint, timer, window and posted events). User input stays queued: the window that
// started the work decides what becomes of it.
class QtMessagePump final : public platform::MessagePump {
  public:
    void pumpMessages() override;
};

// The machine's steady clock; on the user-interface thread a sleep keeps the windows drawn
// as the message pump does, for as long as the sleep lasts.
class QtClock final : public platform::Clock {
  public:
    std::uint32_t tickMilliseconds() override { return steady_.tickMilliseconds(); }
    void sleepMilliseconds(std::uint32_t milliseconds) override;

  private:
    platform::SteadyClock steady_;
};

// The application's wait cursor, as an override cursor.
class QtWaitCursor final : public platform::WaitCursor {
  public:
    ~QtWaitCursor() override;
    void begin() override;
    void end() override;

  private:
    int depth_ = 0;
};

// The running program's arguments and name.
class QtProgramInfo final : public platform::ProgramInfo {
  public:
    // arguments as the application received them, the program's own path first.
    QtProgramInfo(const QStringList& arguments, const QString& programPath);
    std::string argumentsText() const override { return argumentsText_; }
    std::string programName() const override { return programName_; }

  private:
    std::string argumentsText_;
    std::string programName_;
};

}  // namespace kestrova::ui
