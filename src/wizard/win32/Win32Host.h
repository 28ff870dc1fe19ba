#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Host.h"
#include "wizard/win32/InputGate.h"

namespace kestrova::win32ui {

// Dispatches the messages waiting for the thread (PeekMessage) that keep the windows drawn
// during a transfer. While the gate is shut the user's input is taken and thrown away;
// dialog messages of the modeless window that isDialog names go through IsDialogMessage.
class Win32MessagePump final : public platform::MessagePump {
  public:
    explicit Win32MessagePump(const InputGate& gate) : gate_(gate) {}
    void pumpMessages() override;
    std::function<HWND()> modelessDialog;

  private:
    const InputGate& gate_;
};

// The machine's steady clock; a sleep keeps the windows drawn by pumping until it ends.
class Win32Clock final : public platform::Clock {
  public:
    explicit Win32Clock(platform::MessagePump& pump) : pump_(pump) {}
    std::uint32_t tickMilliseconds() override { return steady_.tickMilliseconds(); }
    void sleepMilliseconds(std::uint32_t milliseconds) override;

  private:
    platform::MessagePump& pump_;
    platform::SteadyClock steady_;
};

// The hourglass while the wizard is busy; nested begins need as many ends.
class Win32WaitCursor final : public platform::WaitCursor {
  public:
    void begin() override;
    void end() override;
    bool active() const { return depth_ > 0; }

  private:
    int depth_ = 0;
};

// The program's arguments (after its own path) and its file name without extension.
class Win32ProgramInfo final : public platform::ProgramInfo {
  public:
    Win32ProgramInfo(const std::vector<std::string>& arguments, const std::string& programPath);
    std::string argumentsText() const override { return argumentsText_; }
    std::string programName() const override { return programName_; }

  private:
    std::string argumentsText_;
    std::string programName_;
};

}  // namespace kestrova::win32ui
