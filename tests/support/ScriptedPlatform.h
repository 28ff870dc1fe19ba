#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace kestrova::testing {

// Answers message boxes from a script and keeps every box exactly as it was shown.
// With the script empty, each box gets its first button (OK or Yes).
class ScriptedMessageBoxes final : public platform::MessageBoxes {
  public:
    struct Shown {
        platform::MessageBoxRequest request;
        platform::Answer answer;
    };

    void script(platform::Answer answer) { answers_.push_back(answer); }
    platform::Answer show(const platform::MessageBoxRequest& request) override;

    std::vector<Shown> shown;

  private:
    std::deque<platform::Answer> answers_;
};

// A clock that only moves when the program sleeps: waits cost no real time.
class FakeClock final : public platform::Clock {
  public:
    explicit FakeClock(std::uint32_t start = 0) : now(start) {}
    std::uint32_t tickMilliseconds() override { return now; }
    void sleepMilliseconds(std::uint32_t milliseconds) override {
        now += milliseconds;
        slept += milliseconds;
        ++sleeps;
    }

    std::uint32_t now;
    std::uint64_t slept = 0;
    int sleeps = 0;
};

// Records every call made on progress windows, in order, as short lines such as
// "create", "title Uploading Data to the Unit", "hide 1020", "show", "position 42", "destroy".
// A window reports a confirmed cancel when cancelConfirmed (if set) says so.
class RecordingProgressWindows final : public platform::ProgressWindows {
  public:
    std::unique_ptr<platform::ProgressWindow> create() override;
    std::vector<std::string> events;
    bool failCreate = false;
    std::function<bool()> cancelConfirmed;
};

// Counts pumps and the engine's passes of its point of no return; reports a quit request
// while quit is set.
class CountingPump final : public platform::MessagePump {
  public:
    void pumpMessages() override { ++pumps; }
    bool quitRequested() override { return quit; }
    bool beginUnitChanges() override {
        ++commits;
        return !quit;
    }
    int pumps = 0;
    int commits = 0;
    bool quit = false;
};

class RecordingWaitCursor final : public platform::WaitCursor {
  public:
    void begin() override { on = true, ++begins; }
    void end() override { on = false, ++ends; }
    bool on = false;
    int begins = 0;
    int ends = 0;
};

class FixedProgramInfo final : public platform::ProgramInfo {
  public:
    std::string argumentsText() const override { return arguments; }
    std::string programName() const override { return name; }
    std::string arguments;
    std::string name = "kestrova";
};

// One of each fake, wired into a Platform. The module loader is left to the test.
struct ScriptedPlatform {
    ScriptedMessageBoxes messageBoxes;
    RecordingProgressWindows progressWindows;
    CountingPump pump;
    FakeClock clock;
    RecordingWaitCursor waitCursor;
    FixedProgramInfo program;
    platform::Platform platform() {
        platform::Platform p;
        p.messageBoxes = &messageBoxes;
        p.progressWindows = &progressWindows;
        p.pump = &pump;
        p.clock = &clock;
        p.waitCursor = &waitCursor;
        p.program = &program;
        return p;
    }
};

}  // namespace kestrova::testing
