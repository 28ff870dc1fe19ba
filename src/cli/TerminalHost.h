#pragma once

#include <string>

#include "platform/Host.h"

namespace kestrova::cli {

// A terminal has no window messages to dispatch.
class NoMessagePump final : public platform::MessagePump {
  public:
    void pumpMessages() override {}
};

// A terminal has no wait cursor; the progress lines say what is going on.
class NoWaitCursor final : public platform::WaitCursor {
  public:
    void begin() override {}
    void end() override {}
};

// The command line hands the engine only its explicit --bypass switch as the program's
// arguments, so that a path such as /build/fw.xs can never switch the checks off.
class CommandLineProgramInfo final : public platform::ProgramInfo {
  public:
    explicit CommandLineProgramInfo(bool bypass) : bypass_(bypass) {}
    std::string argumentsText() const override { return bypass_ ? "/b" : ""; }
    std::string programName() const override { return "kestrova-cli"; }

  private:
    bool bypass_;
};

}  // namespace kestrova::cli
