/*
 * Runs the fleet on Linux. runFleet starts up to `parallel` children with posix_spawn, then loops
 * on poll over each child's standard output, standard error and progress socket, plus a self-pipe
 * fed by the signal handler. Output is collected into each Child and progress events go straight
 * to the observer. A child is reaped with a non-blocking waitpid only once both its outputs have
 * closed, and finishOutcome then builds its outcome. SignalForwarding lives for the whole loop,
 * routing SIGINT and SIGTERM into the self-pipe and ignoring SIGHUP until runFleet returns.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>

#include "fleet/FleetOutcome.h"
#include "fleet/FleetRun.h"

// Passed to posix_spawn so that each child gets this process's environment.
extern char** environ;

namespace kestrova::cli {
namespace {

// The descriptor on which a child finds its progress channel.
constexpr int kProgressFd = 3;
// How long the loop sleeps at most: the observer's redraws need no finer step.
constexpr int kPollMilliseconds = 100;
// A child that closed its outputs is about to exit: it is looked for again this soon.
constexpr int kReapMilliseconds = 2;

using Clock = std::chrono::steady_clock;

// The write end of the pipe through which the signal handler hands signals to the loop.
volatile sig_atomic_t gSignalWriteFd = -1;

// Runs in signal context, so it only writes the signal number as one byte to the self-pipe and
// restores errno, which write may change; the write end is non-blocking, so a full pipe drops the
// byte rather than blocking the handler.
void onSignal(int number) {
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    if (gSignalWriteFd >= 0) {
        [[maybe_unused]] const ssize_t n = ::write(gSignalWriteFd, &byte, 1);
    }
    errno = saved;
}

// Owns one descriptor and closes it when destroyed or reset; move-only, and a moved-from Fd holds
// -1.
class Fd {
  public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_ = -1;
};

// SIGINT and SIGTERM go to the self-pipe while the fleet runs; the previous handlers return
// when it is done.
class SignalForwarding {
  public:
    // When the pipe cannot be made, nothing is installed and fd() stays -1, so runFleet then runs
    // with no forwarding and never marks itself interrupted.
    SignalForwarding() {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
        read_ = Fd(fds[0]);
        write_ = Fd(fds[1]);
        // Set before the handlers are installed, so a handler that runs always finds the write
        // end.
        gSignalWriteFd = write_.get();
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART lets most interrupted calls resume; poll may still return early with EINTR,
        // which runFleet tolerates.
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGINT, &action, &oldInt_);
        ::sigaction(SIGTERM, &action, &oldTerm_);
        // A terminal that closes must not end the fleet before every outcome is reported; the
        // children ignore SIGHUP for the same reason.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        ::sigaction(SIGHUP, &ignore, &oldHup_);
        installed_ = true;
    }
    ~SignalForwarding() {
        if (!installed_) return;
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
        ::sigaction(SIGHUP, &oldHup_, nullptr);
        // Cleared only after the old handlers are back, so no handler writes to the pipe that the
        // members' destructors close next.
        gSignalWriteFd = -1;
    }
    SignalForwarding(const SignalForwarding&) = delete;
    SignalForwarding& operator=(const SignalForwarding&) = delete;

    int fd() const { return read_.get(); }

  private:
    Fd read_;
    Fd write_;
    bool installed_ = false;
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    struct sigaction oldHup_ {};
};

// One running child: the fleet's read ends of its three channels, each closed (-1) when it reaches
// its end, and the text collected so far.
struct Child {
    std::size_t index = 0;
    pid_t pid = -1;
    Clock::time_point start{};
    Fd out;
    Fd err;
    ProgressEnd progress;
    std::string outText;
    std::string errText;
};

// get() returns null when init failed, which spawnChild checks before using either wrapper.
class SpawnActions {
  public:
    SpawnActions() { ok_ = posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return ok_ ? &actions_ : nullptr; }

  private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

class SpawnAttributes {
  public:
    SpawnAttributes() { ok_ = posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_) posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return ok_ ? &attributes_ : nullptr; }

  private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

// Starts one child; false with the reason in failure.
bool spawnChild(const std::vector<std::string>& arguments, Child& child, std::string& failure) {
    // The pipes are close-on-exec, so a child keeps only the dup2 copies on descriptors 1 to 3,
    // and no child inherits another's pipe ends. Without this, a sibling holding a write end would
    // keep end of file from ever arriving. On an early return, the Fd wrappers close whatever was
    // already made.
    int outFds[2];
    int errFds[2];
    if (::pipe2(outFds, O_CLOEXEC) != 0) {
        failure = std::string("not started: no pipe: ") + std::strerror(errno);
        return false;
    }
    Fd outRead(outFds[0]);
    Fd outWrite(outFds[1]);
    if (::pipe2(errFds, O_CLOEXEC) != 0) {
        failure = std::string("not started: no pipe: ") + std::strerror(errno);
        return false;
    }
    Fd errRead(errFds[0]);
    Fd errWrite(errFds[1]);
    ProgressEnd progressRead;
    ProgressEnd progressWrite;
    if (!openProgressChannel(progressRead, progressWrite, failure)) {
        failure = "not started: " + failure;
        return false;
    }

    SpawnActions actions;
    SpawnAttributes attributes;
    if (!actions.get() || !attributes.get()) {
        failure = "not started: posix_spawn could not be prepared";
        return false;
    }
    // Standard input comes from /dev/null, output and error go to the pipes' write ends, and the
    // progress socket's child end lands on descriptor 3, the value given with the progress option.
    posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.get(), outWrite.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), errWrite.get(), STDERR_FILENO);
    posix_spawn_file_actions_adddup2(actions.get(), static_cast<int>(progressWrite.get()),
                                     kProgressFd);
    // A process group of its own: a Ctrl-C on the terminal reaches only this process, which
    // forwards it once, so that a child never sees one keypress as two interrupts.
    posix_spawnattr_setpgroup(attributes.get(), 0);
    // These four signals start at their default action in the child whatever this process set; an
    // ignored signal would otherwise stay ignored across exec. No signal starts blocked.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGHUP);
    posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(attributes.get(), &none);
    posix_spawnattr_setflags(
        attributes.get(), POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // argv points into `arguments`, which must outlive the call; the image run is this same
    // executable, through /proc/self/exe.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error =
        posix_spawn(&pid, "/proc/self/exe", actions.get(), attributes.get(), argv.data(), environ);
    // posix_spawn returns its error number instead of setting errno.
    if (error != 0) {
        failure = std::string("not started: ") + std::strerror(error);
        return false;
    }
    // Only on success do the read ends move into child. The local write ends close on return, so
    // this process holds no write end and sees end of file once the child exits.
    child.pid = pid;
    child.start = Clock::now();
    child.out = std::move(outRead);
    child.err = std::move(errRead);
    child.progress = std::move(progressRead);
    return true;
}

// Hands the child's waiting progress events to the observer; closes the channel at its end.
void readProgress(Child& child, FleetObserver& observer) {
    takeFleetProgress(child.progress, [&](const FleetProgress& progress) {
        observer.progressed(child.index, progress);
    });
}

// Reads what is there; closes the descriptor at end of file or error. keepEnd: keep only the
// last kMaxErrorKept bytes; otherwise stop keeping after kMaxOutput.
void drain(Fd& fd, std::string& text, bool keepEnd) {
    // One read per wake, so one busy child cannot hold up the loop.
    char buffer[8192];
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n > 0) {
        // Standard output stops growing once it reaches kMaxOutput, though the pipe is still read
        // so the child never blocks on a full pipe. One read may overshoot the limit by up to 8191
        // bytes. Standard error keeps only its last kMaxErrorKept bytes.
        if (keepEnd || text.size() < kMaxOutput) text.append(buffer, static_cast<std::size_t>(n));
        if (keepEnd && text.size() > kMaxErrorKept) text.erase(0, text.size() - kMaxErrorKept);
        return;
    }
    // End of file (zero) or any other error closes the descriptor, which marks that output as done
    // for the reaping step.
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    fd.reset();
}

// Example: a child ended by signal 9 gets exit code 137 and a failure text naming signal 9 and its
// strsignal name.
void finish(Child& child, int status, FleetOutcome& outcome) {
    outcome.seconds = std::chrono::duration<double>(Clock::now() - child.start).count();
    if (WIFSIGNALED(status)) {
        const int number = WTERMSIG(status);
        const char* name = strsignal(number);
        finishOutcome(child.outText, child.errText, 128 + number,
                      "kestrova-cli ended by signal " + std::to_string(number) + " (" +
                          (name ? name : "unknown") + ")",
                      outcome);
    } else {
        finishOutcome(child.outText, child.errText, WEXITSTATUS(status), {}, outcome);
    }
}

}  // namespace

std::vector<FleetOutcome> runFleet(const std::vector<std::string>& commandArguments,
                                   const std::vector<FleetTarget>& targets, int parallel,
                                   FleetObserver& observer) {
    std::vector<FleetOutcome> outcomes = startOutcomes(targets);
    // A parallel of zero or less still runs one child at a time.
    if (parallel < 1) parallel = 1;

    SignalForwarding forwarding;
    std::deque<Child> running;
    std::size_t next = 0;
    bool interrupted = false;

    // Each pass starts children up to the limit, polls, forwards signals, reads outputs and
    // progress, reaps the children that ended, then ticks the observer.
    while (next < targets.size() || !running.empty()) {
        while (!interrupted && next < targets.size() &&
               running.size() < static_cast<std::size_t>(parallel)) {
            // Order: program name, the shared command arguments, the target's own options, then
            // --json and the progress option with descriptor 3.
            std::vector<std::string> arguments{"kestrova-cli"};
            arguments.insert(arguments.end(), commandArguments.begin(), commandArguments.end());
            arguments.insert(arguments.end(), targets[next].arguments.begin(),
                             targets[next].arguments.end());
            arguments.insert(arguments.end(),
                             {"--json", kFleetProgressOption, std::to_string(kProgressFd)});
            Child child;
            child.index = next;
            std::string failure;
            // A failed spawn still takes its turn in order and is reported finished at once with
            // exitCode -1 and started false.
            if (spawnChild(arguments, child, failure)) {
                running.push_back(std::move(child));
                observer.started(next);
            } else {
                outcomes[next].failure = failure;
                observer.finished(outcomes[next]);
            }
            ++next;
        }
        // After an interrupt, every target not yet started is finished with a failure and next
        // reaches the end, so the loop ends once the running children do.
        if (interrupted) {
            for (; next < targets.size(); ++next) {
                outcomes[next].failure = "not started: the fleet run was interrupted";
                observer.finished(outcomes[next]);
            }
        }
        if (running.empty()) continue;

        std::vector<pollfd> fds;
        if (forwarding.fd() >= 0) fds.push_back({forwarding.fd(), POLLIN, 0});
        int timeout = kPollMilliseconds;
        for (const Child& child : running) {
            if (child.out.get() >= 0) fds.push_back({child.out.get(), POLLIN, 0});
            if (child.err.get() >= 0) fds.push_back({child.err.get(), POLLIN, 0});
            if (child.progress.valid()) {
                fds.push_back({static_cast<int>(child.progress.get()), POLLIN, 0});
            }
            // Its outputs close as it exits, a moment before it can be waited for.
            if (child.out.get() < 0 && child.err.get() < 0) timeout = kReapMilliseconds;
        }
        // A poll error other than EINTR falls back to a 100 ms sleep so the loop does not spin.
        if (::poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) {
            ::usleep(kPollMilliseconds * 1000);
        }

        if (forwarding.fd() >= 0) {
            unsigned char signals[16];
            // Up to 16 signals are taken per pass, and each one marks the run interrupted and is
            // sent to every running child's pid. The read end is non-blocking, so an empty pipe
            // gives -1 and no iteration.
            const ssize_t n = ::read(forwarding.fd(), signals, sizeof signals);
            for (ssize_t i = 0; i < n; ++i) {
                interrupted = true;
                for (const Child& child : running) ::kill(child.pid, signals[i]);
            }
        }
        // Each child's descriptors are matched against every entry with events; a descriptor that
        // drain closes becomes -1 and no longer matches.
        for (Child& child : running) {
            for (const pollfd& entry : fds) {
                if (entry.revents == 0) continue;
                if (entry.fd == child.out.get()) drain(child.out, child.outText, false);
                if (entry.fd == child.err.get()) drain(child.err, child.errText, true);
                if (child.progress.valid() && entry.fd == child.progress.get()) {
                    readProgress(child, observer);
                }
            }
        }
        // A child is waited for only after both outputs closed, so all its output is in hand; its
        // last progress events are read before its outcome is finished and reported.
        for (auto it = running.begin(); it != running.end();) {
            int status = 0;
            if (it->out.get() < 0 && it->err.get() < 0 &&
                ::waitpid(it->pid, &status, WNOHANG) == it->pid) {
                readProgress(*it, observer);
                finish(*it, status, outcomes[it->index]);
                observer.finished(outcomes[it->index]);
                // erase returns the next element, so the loop goes on from there.
                it = running.erase(it);
            } else {
                ++it;
            }
        }
        // Runs at the end of every pass in which children were running, at most about 100 ms apart
        // plus the pass's own work.
        observer.tick();
    }
    return outcomes;
}

}  // namespace kestrova::cli
