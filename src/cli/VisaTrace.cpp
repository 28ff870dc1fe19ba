/*
 * Wraps the VISA library's entry points so that each call can be written to a trace file and long
 * reads announced on the terminal. TracingModuleLoader loads the library through the system
 * loader. When a trace file is open or a wait notice exists, it returns a TracingModule whose
 * resolve stores the library's functions in the shared TraceState and hands out the traced
 * functions in their place. Each traced function calls through TraceState::real, keeps per-session
 * facts (resource name, open count, last question, timeout) under the state's mutex, and writes
 * one line. tracedRead arms the WaitNotice thread before the read and disarms it after.
 */
#include "cli/VisaTrace.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>

#include "cli/OutputLevel.h"
#include "cli/VisaTraceLine.h"
#include "io/VisaEntryPoints.h"
#include "platform/Terminal.h"
#include "proto/TraceText.h"
#include "version/Version.h"

namespace kestrova::cli {
namespace {

using Clock = std::chrono::steady_clock;

// A successful set of this attribute is the only thing that updates a session's recorded
// timeoutMs, which the wait notice uses for the time left.
constexpr io::ViAttr kTimeoutAttribute = 0x3FFF001Au;
// A timeout equal to this value makes the notice say "no time limit" instead of counting down.
constexpr io::ViAttrState kInfiniteTimeout = 0xFFFFFFFFu;

// What a read waits for, as the notice names it.
struct Waiting {
    std::string resource;
    std::string question;
    int attempt = 0;
    io::ViAttrState timeoutMs = 0;
};

// Says on the terminal what a long read waits for: armed before each read, disarmed after;
// its thread speaks 2 s after arming and every 5 s after that.
class WaitNotice {
  public:
    // thread_ is declared last, so the mutex, condition variable and flags are constructed before
    // run() starts using them.
    WaitNotice() : thread_([this] { run(); }) {}
    // stopping_ is set under the lock before notifying, so run() sees it whether it is waiting or
    // about to wait. join() then waits out a notice being printed.
    ~WaitNotice() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    // Re-arming replaces since_, which makes a running countdown for the previous read end and a
    // new one start at 2 s.
    void arm(Waiting waiting) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            waiting_ = std::move(waiting);
            since_ = Clock::now();
            armed_ = true;
        }
        wake_.notify_all();
    }
    void disarm() {
        std::lock_guard<std::mutex> lock(mutex_);
        armed_ = false;
    }

  private:
    // The outer loop sleeps until armed. The inner loop serves one arming and ends when disarmed,
    // re-armed or stopping. A wake-up that is not a timeout (a notify or a spurious wake) only
    // rechecks those conditions. Notices come at 2, 7, 12 s and so on after arming. speak runs
    // with the lock held, so arm and disarm wait for it.
    void run() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopping_) {
            if (!armed_) {
                wake_.wait(lock, [this] { return stopping_ || armed_; });
                continue;
            }
            const auto armedAt = since_;
            auto next = armedAt + std::chrono::seconds(2);
            while (!stopping_ && armed_ && since_ == armedAt) {
                if (wake_.wait_until(lock, next) != std::cv_status::timeout) continue;
                if (!armed_ || since_ != armedAt) break;
                speak(Clock::now() - armedAt);
                next += std::chrono::seconds(5);
            }
        }
    }
    void speak(Clock::duration waited) const {
        std::string text = "kestrova-cli: waiting for " + waiting_.resource + " to answer";
        if (!waiting_.question.empty()) text += " \"" + waiting_.question + "\"";
        text += " (attempt " + std::to_string(waiting_.attempt);
        // With a 2000 ms timeout, a notice after 1500 ms gives leftMs 500, rounded up to "1 s
        // left". One after 2300 ms gives a negative value, printed as "0 s left".
        if (waiting_.timeoutMs == kInfiniteTimeout) {
            text += ", no time limit)";
        } else {
            const auto waitedMs =
                std::chrono::duration_cast<std::chrono::milliseconds>(waited).count();
            const long long leftMs = static_cast<long long>(waiting_.timeoutMs) - waitedMs;
            text += ", " + std::to_string(leftMs > 0 ? (leftMs + 999) / 1000 : 0) + " s left)";
        }
        text += "\n";
        std::fputs(text.c_str(), stderr);
        std::fflush(stderr);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool armed_ = false;
    Clock::time_point since_{};
    Waiting waiting_;
    std::thread thread_;
};

// timeoutMs is 2000 until a successful timeout-attribute set is seen for the session.
struct SessionFacts {
    std::string name;
    std::string lastQuestion;
    int attempt = 0;
    io::ViAttrState timeoutMs = 2000;
};

struct TraceState {
    std::FILE* file = nullptr;
    std::mutex mutex;
    io::VisaEntryPoints real;  // the library's entry points
    // Keyed by session handle. An entry is added on open and erased on close. Indexing with an
    // unknown handle inserts default facts (empty name, attempt 0).
    std::map<io::ViSession, SessionFacts> sessions;
    // Never erased, so reopening the same resource raises its attempt number: the third open of a
    // name gives attempt 3.
    std::map<std::string, int> opens;  // resource name -> how many times it was opened
    // Exists only while a TracingModuleLoader that created it is alive.
    std::unique_ptr<WaitNotice> notice;
};

TraceState& trace() {
    static TraceState state;
    return state;
}

// The text of a write as the notice quotes it: its first line, without a block's bytes.
std::string questionOf(const unsigned char* data, std::size_t size) {
    // At most 80 bytes are taken. "*IDN?\n" gives "*IDN?". A write like "DATA #4..." stops at '#'
    // and gives "DATA ". Other non-printable bytes become '?'.
    std::string text;
    for (std::size_t i = 0; i < size && i < 80; ++i) {
        const unsigned char c = data[i];
        if (c == '\n' || c == '\r' || c == '#') break;
        text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    }
    return text;
}

// TIME DURATION CALL SESSION RESOURCE -> STATUS [DETAIL]
void writeLine(Clock::time_point started, const char* call, io::ViObject session,
               std::int32_t status, const std::string& detail) {
    TraceState& state = trace();
    // ms is the call's duration from `started`, measured before the lock is taken, so waiting for
    // the mutex is not counted.
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    std::lock_guard<std::mutex> lock(state.mutex);
    // With no trace file open, the line is dropped, which lets the wrappers run with only the wait
    // notice.
    if (!state.file) return;
    const auto named = state.sessions.find(session);
    std::string line = proto::traceLineStart(
        ms, call, session, named != state.sessions.end() ? named->second.name : "", status);
    if (!detail.empty()) line += " " + detail;
    line += "\n";
    std::fwrite(line.data(), 1, line.size(), state.file);
    std::fflush(state.file);
}

io::ViStatus tracedOpenDefaultRM(io::ViSession* manager) {
    const auto started = Clock::now();
    const io::ViStatus status = trace().real.viOpenDefaultRM(manager);
    // The manager handle is added only on a non-negative status with a non-null pointer.
    writeLine(started, "viOpenDefaultRM", 0, status,
              status >= 0 && manager ? "rm s" + std::to_string(*manager) : "");
    return status;
}

io::ViStatus tracedOpen(io::ViSession manager, const char* name, io::ViAccessMode mode,
                        io::ViUInt32 timeout, io::ViSession* session) {
    const auto started = Clock::now();
    const io::ViStatus status = trace().real.viOpen(manager, name, mode, timeout, session);
    std::string detail = std::string("\"") + (name ? name : "") + "\" open timeout " +
                         std::to_string(timeout) + "ms";
    if (status >= 0 && session) {
        detail += " session s" + std::to_string(*session);
        std::lock_guard<std::mutex> lock(trace().mutex);
        SessionFacts& facts = trace().sessions[*session];
        // The facts are reset first, so a handle the library reuses does not keep an earlier
        // question or timeout.
        facts = {};
        facts.name = name ? name : "";
        facts.attempt = ++trace().opens[facts.name];
    }
    writeLine(started, "viOpen", manager, status, detail);
    return status;
}

io::ViStatus tracedClose(io::ViObject object) {
    const auto started = Clock::now();
    const io::ViStatus status = trace().real.viClose(object);
    // The line is written before the session is erased, so it still carries the resource name.
    writeLine(started, "viClose", object, status, "");
    std::lock_guard<std::mutex> lock(trace().mutex);
    trace().sessions.erase(object);
    return status;
}

io::ViStatus tracedRead(io::ViSession session, unsigned char* buffer, io::ViUInt32 count,
                        io::ViUInt32* returned) {
    const auto started = Clock::now();
    io::ViUInt32 got = 0;
    TraceState& state = trace();
    // The facts are copied under the mutex, and the notice is armed after the mutex is released.
    if (state.notice) {
        Waiting waiting;
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            const SessionFacts& facts = state.sessions[session];
            waiting = {facts.name, facts.lastQuestion, facts.attempt, facts.timeoutMs};
        }
        state.notice->arm(std::move(waiting));
    }
    // The library always gets &got, so the byte count can be traced even when the caller passes no
    // `returned`.
    const io::ViStatus status = state.real.viRead(session, buffer, count, &got);
    if (state.notice) state.notice->disarm();
    if (returned) *returned = got;
    writeLine(
        started, "viRead", session, status,
        "max " + std::to_string(count) + ", " + traceData(buffer, got <= count ? got : count));
    return status;
}

io::ViStatus tracedWrite(io::ViSession session, const unsigned char* buffer, io::ViUInt32 count,
                         io::ViUInt32* returned) {
    const auto started = Clock::now();
    io::ViUInt32 sent = 0;
    const io::ViStatus status = trace().real.viWrite(session, buffer, count, &sent);
    {
        std::lock_guard<std::mutex> lock(trace().mutex);
        // The question is recorded whatever the write's status. The next read's notice quotes it.
        trace().sessions[session].lastQuestion = questionOf(buffer, count);
    }
    if (returned) *returned = sent;
    std::string detail = traceData(buffer, count);
    // A partial write is marked with how many bytes the library took.
    if (sent != count) detail += ", " + std::to_string(sent) + " sent";
    writeLine(started, "viWrite", session, status, detail);
    return status;
}

io::ViStatus tracedSetAttribute(io::ViObject object, io::ViAttr attribute, io::ViAttrState value) {
    const auto started = Clock::now();
    const io::ViStatus status = trace().real.viSetAttribute(object, attribute, value);
    // Only a successful set of the timeout attribute changes the remembered timeout. Any other
    // attribute is just traced.
    if (status >= 0 && attribute == kTimeoutAttribute) {
        std::lock_guard<std::mutex> lock(trace().mutex);
        trace().sessions[object].timeoutMs = value;
    }
    writeLine(started, "viSetAttribute", object, status, proto::traceAttribute(attribute, value));
    return status;
}

io::ViStatus tracedClear(io::ViSession session) {
    const auto started = Clock::now();
    const io::ViStatus status = trace().real.viClear(session);
    writeLine(started, "viClear", session, status, "");
    return status;
}

// Passes every entry point through and puts the traced ones in front of theirs.
class TracingModule final : public platform::Module {
  public:
    explicit TracingModule(std::unique_ptr<platform::Module> module) : module_(std::move(module)) {}
    // A name that does not resolve returns null and leaves its slot untouched. Names other than
    // the seven traced ones pass through unchanged.
    void* resolve(const char* name) override {
        void* real = module_->resolve(name);
        if (!real) return nullptr;
        io::VisaEntryPoints& entries = trace().real;
        // The library's function is stored in the matching slot of trace().real, and the traced
        // function's address is returned, so the caller's calls go through the wrapper and on to
        // the library.
        auto wrap = [&](auto& slot, auto traced) -> void* {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(real);
            return reinterpret_cast<void*>(traced);
        };
        if (std::strcmp(name, "viOpenDefaultRM") == 0)
            return wrap(entries.viOpenDefaultRM, &tracedOpenDefaultRM);
        if (std::strcmp(name, "viOpen") == 0) return wrap(entries.viOpen, &tracedOpen);
        if (std::strcmp(name, "viClose") == 0) return wrap(entries.viClose, &tracedClose);
        if (std::strcmp(name, "viRead") == 0) return wrap(entries.viRead, &tracedRead);
        if (std::strcmp(name, "viWrite") == 0) return wrap(entries.viWrite, &tracedWrite);
        if (std::strcmp(name, "viSetAttribute") == 0)
            return wrap(entries.viSetAttribute, &tracedSetAttribute);
        if (std::strcmp(name, "viClear") == 0) return wrap(entries.viClear, &tracedClear);
        return real;
    }
    bool release() override { return module_->release(); }
    std::string path() const override { return module_->path(); }

  private:
    std::unique_ptr<platform::Module> module_;
};

}  // namespace

bool startVisaTrace(const std::string& path, std::string& error) {
    TraceState& state = trace();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Starting again closes the earlier file. fopen with "w" truncates, so each trace starts
    // empty. On failure the file stays null and later lines are dropped.
    if (state.file) std::fclose(state.file);
    state.file = std::fopen(path.c_str(), "w");
    if (!state.file) {
        error = "cannot write the trace " + path + ": " + std::strerror(errno);
        return false;
    }
    const std::string head = std::string("# kestrova-cli ") + version::versionText() +
                             " VISA trace: TIME(UTC) DURATION CALL SESSION [RESOURCE] -> STATUS "
                             "[DETAIL]\n";
    std::fwrite(head.data(), 1, head.size(), state.file);
    std::fflush(state.file);
    return true;
}

void addTraceOption(CLI::App* command, std::string& path) {
    command
        ->add_option("--trace", path,
                     "write every VISA call (time, session, status, bytes) to FILE, one a line")
        ->type_name("FILE");
}

bool startRequestedTrace(const std::string& path) {
    // An empty path means no trace was asked for, which counts as success.
    if (path.empty()) return true;
    std::string error;
    if (startVisaTrace(path, error)) return true;
    std::fprintf(stderr, "kestrova-cli: %s\n", error.c_str());
    return false;
}

TracingModuleLoader::TracingModuleLoader() {
    // The wait notice is created only when standard error is a terminal and output is not quiet. A
    // loader that finds one already present does not create a second.
    if (!platform::isTerminal(platform::StandardStream::error) || quiet()) return;
    std::lock_guard<std::mutex> lock(trace().mutex);
    if (trace().notice) return;
    trace().notice = std::make_unique<WaitNotice>();
    // noticeStarted_ marks this loader as the owner, so only the loader that created the notice
    // tears it down.
    noticeStarted_ = true;
}

TracingModuleLoader::~TracingModuleLoader() {
    if (!noticeStarted_) return;
    // The notice is moved out under the lock and destroyed after the lock is released, so joining
    // its thread does not happen while the trace mutex is held.
    std::unique_ptr<WaitNotice> notice;
    {
        std::lock_guard<std::mutex> lock(trace().mutex);
        notice = std::move(trace().notice);
    }
}

std::unique_ptr<platform::Module> TracingModuleLoader::load(const std::string& fileName) {
    auto module = system_.load(fileName);
    bool tracing = false;
    {
        std::lock_guard<std::mutex> lock(trace().mutex);
        tracing = trace().file != nullptr || trace().notice != nullptr;
    }
    // A failed load or an inactive trace returns the module unwrapped, so calls go straight to the
    // library.
    if (!module || !tracing) return module;
    // The library's path is written only when a trace file is open. The fileName that was asked
    // for is used when the module reports no path.
    if (std::lock_guard<std::mutex> lock(trace().mutex); trace().file) {
        const std::string line =
            "# library " + (module->path().empty() ? fileName : module->path()) + "\n";
        std::fwrite(line.data(), 1, line.size(), trace().file);
    }
    return std::make_unique<TracingModule>(std::move(module));
}

}  // namespace kestrova::cli
