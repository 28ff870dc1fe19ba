#include "cli/UpdateInterrupts.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <time.h>
#endif

#include <atomic>
#include <cerrno>
#include <ostream>

namespace kestrova::cli {
namespace {

// Written by the handler only; the count last, so that a reader that sees the same count
// before and after reading the times has a consistent pair.
std::atomic<int> signalCount{0};
std::atomic<long long> latestMs{0};
std::atomic<long long> previousMs{0};
// The console is going away (closed, logoff, shutdown): the update must end now.
std::atomic<bool> consoleClosing{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long long>::is_always_lock_free);

long long monotonicMs() {
#ifdef _WIN32
    return static_cast<long long>(GetTickCount64());
#else
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
#endif
}

extern "C" void onInterrupt(int) {
    const int savedErrno = errno;
    previousMs.store(latestMs.load());
    latestMs.store(monotonicMs());
    signalCount.fetch_add(1);
    errno = savedErrno;
}

#ifdef _WIN32
// Set once the outcome of the update is recorded and printed (the object is destroyed);
// created once and never closed, so a handler still waiting on it never sees it vanish.
HANDLE finishedEvent() {
    static const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return event;
}

BOOL WINAPI onConsoleControl(DWORD event) {
    return handleConsoleEvent(event) ? TRUE : FALSE;
}
#endif

constexpr const char* kQuitNotice =
    "kestrova-cli: interrupted before anything was sent to the unit; the update is canceled";
constexpr const char* kBusyNotice =
    "kestrova-cli: the unit is being updated; stopping now leaves it to be power-cycled. "
    "Interrupt again within 5 seconds to abort anyway.";
constexpr const char* kAbortNotice =
    "kestrova-cli: aborting before the next block; the unit will have to be power-cycled";
constexpr const char* kClosingNotice =
    "kestrova-cli: the console is closing; aborting before the next block; the unit will have "
    "to be power-cycled";

}  // namespace

#ifdef _WIN32
bool handleConsoleEvent(unsigned long event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            onInterrupt(0);
            return true;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            // Windows ends the process once this returns, or after its grace time whatever
            // the handler does: the update is stopped at once (cancelled before the point of
            // no return, aborted before the next block after it), and the handler holds the
            // process until its outcome is in the history and its notice printed.
            consoleClosing.store(true);
            onInterrupt(0);
            WaitForSingleObject(finishedEvent(), UpdateInterrupts::kCloseGraceMs);
            return true;
        default:
            return false;
    }
}

UpdateInterrupts::UpdateInterrupts(std::ostream& notices) : notices_(notices) {
    signalCount.store(0);
    latestMs.store(0);
    previousMs.store(0);
    consoleClosing.store(false);
    ResetEvent(finishedEvent());
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
}

UpdateInterrupts::~UpdateInterrupts() {
    SetEvent(finishedEvent());
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
}

// The handler never interrupts a call of another thread: nothing to switch.
void UpdateInterrupts::install(bool) {}
#else
UpdateInterrupts::UpdateInterrupts(std::ostream& notices) : notices_(notices) {
    signalCount.store(0);
    latestMs.store(0);
    previousMs.store(0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGHUP, &ignore, &oldHup_);
    sigaction(SIGINT, nullptr, &oldInt_);
    sigaction(SIGTERM, nullptr, &oldTerm_);
    // Until the point of no return a signal also ends a blocking read of an answer typed on
    // the terminal, so that the question does not hold the cancel.
    install(false);
}

UpdateInterrupts::~UpdateInterrupts() {
    sigaction(SIGINT, &oldInt_, nullptr);
    sigaction(SIGTERM, &oldTerm_, nullptr);
    sigaction(SIGHUP, &oldHup_, nullptr);
}

void UpdateInterrupts::install(bool restartCalls) {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    action.sa_flags = restartCalls ? SA_RESTART : 0;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}
#endif

void UpdateInterrupts::notice() {
    int count;
    long long latest;
    long long previous;
    do {
        count = signalCount.load();
        latest = latestMs.load();
        previous = previousMs.load();
    } while (count != signalCount.load());
    if (count == seen_) return;
    seen_ = count;

    if (consoleClosing.load()) {
        // No second interrupt can come: the process ends within seconds either way.
        if (!committed_) {
            if (!quit_) notices_ << kQuitNotice << std::endl;
            quit_ = true;
        } else if (!abort_) {
            abort_ = true;
            notices_ << kClosingNotice << std::endl;
        }
        return;
    }
    if (!committed_) {
        if (!quit_) notices_ << kQuitNotice << std::endl;
        quit_ = true;
        return;
    }
    // After the point of no return: two signals in quick succession confirm the abort. The
    // first of them may have come earlier, when a notice was already printed for it.
    const bool repeated = count >= 2 && latest - previous <= kRepeatSeconds * 1000LL;
    if (repeated && !abort_) {
        abort_ = true;
        notices_ << kAbortNotice << std::endl;
    } else if (!abort_) {
        notices_ << kBusyNotice << std::endl;
    }
}

void UpdateInterrupts::pumpMessages() {
    notice();
}

bool UpdateInterrupts::quitRequested() {
    notice();
    return !committed_ && quit_;
}

bool UpdateInterrupts::beginUnitChanges() {
    notice();
    if (quit_) return false;
    committed_ = true;
    // From here on a signal must not disturb the instrument I/O: interrupted calls restart.
    install(true);
    // A signal that came between the last look and the switch belongs to this phase.
    notice();
    return true;
}

bool UpdateInterrupts::abortConfirmed() {
    notice();
    return abort_;
}

}  // namespace kestrova::cli
