#include "trace/LibraryTrace.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "ObjectTable.h"
#include "Session.h"
#include "proto/TraceText.h"
#include "trace/TraceFile.h"

#if defined(_WIN32)
#include <process.h>
#define currentProcessId _getpid
#else
#include <pthread.h>
#include <unistd.h>
#define currentProcessId getpid
#endif

namespace vantrelvisa::trace {
namespace {

// Lines are collected in memory and written out by a thread of the trace's own, at least
// every kFlushInterval and whenever kFlushBytes have gathered: one system write per line cost
// a transfer of small blocks more than a fifth of its speed. A call that hangs therefore still
// finds every line before it in the file within the interval. Windows writes each line at
// once: a thread of a library cannot be joined safely while the process ends there.
constexpr auto kFlushInterval = std::chrono::milliseconds(20);
constexpr std::size_t kFlushBytes = 64 * 1024;
#if defined(_WIN32)
constexpr bool kWriterThread = false;
#else
constexpr bool kWriterThread = true;
#endif

// Opened from the environment at the first call.
class TraceState {
  public:
    TraceState() {
        const char* path = std::getenv(kTraceVariable);
        if (!path || !*path) return;
        std::string error;
        if (!file_.open(path, error)) {
            std::fprintf(stderr, "libvantrelvisa: no VISA trace (%s): %s\n", kTraceVariable,
                         error.c_str());
            return;
        }
        open_ = true;
        // Several processes may append to one file; the head line says which lines follow.
        file_.append("# libvantrelvisa VISA trace of process " +
                     std::to_string(currentProcessId()) +
                     ": TIME(UTC) DURATION CALL SESSION [RESOURCE] -> STATUS [DETAIL]\n");
        if (kWriterThread) {
            writer_ = std::make_unique<std::thread>([this] { writeOut(); });
#if !defined(_WIN32)
            // A child made by fork() has no writer thread: it writes its lines at once.
            pthread_atfork(nullptr, nullptr, [] { forkedChild = true; });
#endif
        }
    }
    ~TraceState() {
        if (forkedChild) {
            // The parent's thread and its unwritten lines are the parent's; the lock may have
            // been held when the process was copied.
            (void)writer_.release();
            return;
        }
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        if (writer_) writer_->join();
        file_.append(pending_);
    }
    TraceState(const TraceState&) = delete;
    TraceState& operator=(const TraceState&) = delete;

    bool open() const {
        return open_;
    }

    // The resource name of a handle, looked up once: the object table's lock and the name's
    // text are not paid again on every line of a transfer.
    std::string nameOf(ViObject handle) {
        std::lock_guard lock(namesMutex_);
        const auto known = names_.find(handle);
        if (known != names_.end()) return known->second;
        const auto session = ObjectTable::instance().instrument(handle);
        std::string name = session ? session->name().canonical() : std::string();
        names_.emplace(handle, name);
        return name;
    }
    void forget(ViObject handle) {
        std::lock_guard lock(namesMutex_);
        names_.erase(handle);
    }

    void add(const std::string& line) {
        if (!kWriterThread || forkedChild) {
            file_.append(line);
            return;
        }
        bool full = false;
        {
            std::lock_guard lock(mutex_);
            pending_ += line;
            full = pending_.size() >= kFlushBytes;
        }
        if (full) wake_.notify_all();
    }

  private:
    void writeOut() {
        std::string batch;
        std::unique_lock lock(mutex_);
        while (!stopping_) {
            wake_.wait_for(lock, kFlushInterval,
                           [this] { return stopping_ || pending_.size() >= kFlushBytes; });
            if (pending_.empty()) continue;
            batch.swap(pending_);
            lock.unlock();
            file_.append(batch);
            batch.clear();
            lock.lock();
        }
    }

    TraceFile file_;
    bool open_ = false;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string pending_;
    bool stopping_ = false;
    std::mutex namesMutex_;
    std::unordered_map<ViObject, std::string> names_;
    std::unique_ptr<std::thread> writer_;
    static inline std::atomic<bool> forkedChild{false};
};

TraceState& state() {
    static TraceState opened;
    return opened;
}

}  // namespace

bool on() {
    return state().open();
}

std::string resourceOf(ViObject handle) {
    return state().nameOf(handle);
}

void forgetHandle(ViObject handle) {
    state().forget(handle);
}

void record(Clock::time_point started, const char* call, ViObject handle,
            const std::string& resource, ViStatus status, const std::string& detail) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    std::string line = kestrova::proto::traceLineStart(ms, call, handle, resource, status);
    if (!detail.empty()) line += " " + detail;
    line += "\n";
    state().add(line);
}

}  // namespace vantrelvisa::trace
