#include "EngineClient.h"

#include <vector>

#include "firmware/FirmwareHeaderReader.h"
#include "firmware/FirmwareValidation.h"
#include "io/VisaLibrary.h"
#include "platform/Clock.h"
#include "platform/ModuleLoader.h"
#include "platform/Platform.h"
#include "update/Update.h"

namespace kestrova::bench {
namespace {

class QuietBoxes final : public platform::MessageBoxes {
  public:
    platform::Answer show(const platform::MessageBoxRequest& request) override {
        // Every yes/no question is answered No, and every other box Ok.
        if (request.buttons == platform::Buttons::YesNo) return platform::Answer::No;
        return platform::Answer::Ok;
    }
};

class CountingWindow final : public platform::ProgressWindow {
  public:
    explicit CountingWindow(long long& sent) : sent_(sent) {}
    void setTitle(const std::string&) override {}
    void showControl(int, bool) override {}
    void show() override {}
    void setPosition(int) override {}
    // Only the bytes sent are recorded; the total is ignored.
    void setProgressBytes(long long sent, long long) override { sent_ = sent; }

  private:
    long long& sent_;
};

class CountingWindows final : public platform::ProgressWindows {
  public:
    std::unique_ptr<platform::ProgressWindow> create() override {
        // All windows write into the same `sent`, so the last figure reported survives after each
        // window is destroyed.
        return std::make_unique<CountingWindow>(sent);
    }
    long long sent = 0;
};

// One object serves as both the message pump and the wait cursor, and every call on it does
// nothing.
class Idle final : public platform::MessagePump, public platform::WaitCursor {
  public:
    void pumpMessages() override {}
    void begin() override {}
    void end() override {}
};

// The steady clock, adding up the time the engine spends sleeping.
class MeasuredClock final : public platform::Clock {
  public:
    std::uint32_t tickMilliseconds() override { return real_.tickMilliseconds(); }
    void sleepMilliseconds(std::uint32_t milliseconds) override {
        const std::uint32_t before = real_.tickMilliseconds();
        real_.sleepMilliseconds(milliseconds);
        // Adds the time that really passed rather than the time requested. Unsigned 32-bit
        // subtraction keeps the difference right across a wrap of the tick counter.
        slept += real_.tickMilliseconds() - before;
    }
    std::uint64_t slept = 0;

  private:
    platform::SteadyClock real_;
};

class BenchProgram final : public platform::ProgramInfo {
  public:
    std::string argumentsText() const override { return ""; }
    std::string programName() const override { return "update-bench"; }
};

}  // namespace

EngineResult engineUpdate(const std::string& filePath, const std::string& interfaceName,
                          const std::string& address) {
    QuietBoxes boxes;
    CountingWindows windows;
    Idle idle;
    MeasuredClock clock;
    platform::DlopenModuleLoader loader;
    BenchProgram program;
    // The host holds only pointers to the locals above, which all live until engineUpdate returns,
    // so they outlive the job.
    platform::Platform host;
    host.messageBoxes = &boxes;
    host.progressWindows = &windows;
    host.pump = &idle;
    host.clock = &clock;
    host.moduleLoader = &loader;
    host.waitCursor = &idle;
    host.program = &program;

    UpdateJob job(host);
    job.filePath = filePath;
    TextReader file;
    std::vector<std::string> models;
    // The header is read and validated before anything is sent. The file is closed afterwards, so
    // runUpdate works only from filePath and job.header.
    if (!file.open(filePath) || !readFirmwareHeader(file, filePath, job.header, models, boxes) ||
        !validateFirmwareHeader(job.header, models.size(), boxes)) {
        return {false, "file rejected", 0};
    }
    file.close();
    EngineResult result;
    result.ok = runUpdate(job, interfaceName, address, result.result);
    result.bytesSent = windows.sent;
    // Sleep time is counted in milliseconds, so 200 becomes 0.2 s.
    result.waitedSeconds = static_cast<double>(clock.slept) / 1000.0;
    return result;
}

}  // namespace kestrova::bench
