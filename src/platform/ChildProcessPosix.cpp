// ChildProcess on POSIX: posix_spawn with file actions (no code of ours runs between fork
// and exec), pipes read with poll.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "platform/ChildProcess.h"

// The process's own environment as NAME=value strings; childEnvironment walks it.
extern char** environ;

namespace kestrova::testing {

// Descriptors kept in this process: our ends of the pipes, or -1 when that stream is not a pipe or
// has been closed. pid stays -1 until posix_spawn succeeds.
struct ChildProcess::Native {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
    int error = -1;

    // Closes only what is still open. closeFd resets each closed descriptor to -1, so nothing
    // closed earlier is closed twice here.
    ~Native() {
        for (int fd : {input, output, error})
            if (fd >= 0) ::close(fd);
    }
};

namespace {

// Closing and marking -1 together lets every later fd >= 0 check (write, pump, the destructor of
// Native) see the stream as gone.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

std::string errorText(const std::string& what, int number) {
    return what + ": " + std::strerror(number);
}

// The environment for the child: this process's, with `changes` set or replaced.
std::vector<std::string> childEnvironment(
    const std::vector<std::pair<std::string, std::string>>& changes) {
    // Copies each entry whose name no change uses. For example, with PATH=/bin and HOME=/root here
    // and the change {HOME, /tmp}, the result is PATH=/bin, HOME=/tmp. Names compare exactly, so
    // case matters. An entry without '=' uses its whole text as the name.
    std::vector<std::string> out;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool replaced = false;
        for (const auto& change : changes) replaced = replaced || change.first == name;
        if (!replaced) out.push_back(text);
    }
    // Changes go last, in their given order. A name given twice in `changes` appears twice in the
    // result.
    for (const auto& change : changes) out.push_back(change.first + "=" + change.second);
    return out;
}

// One end for the child (`childEnd`) and one kept here (`ourEnd`); both close on exec here.
bool makePipe(int& childEnd, int& ourEnd, bool childReads, std::string& why) {
    // dup2 in the spawn's file actions clears close-on-exec on the copy the child gets as 0, 1 or
    // 2. Only that copy survives exec, so other children started meanwhile never inherit these
    // ends.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        why = errorText("pipe", errno);
        return false;
    }
    // childReads is true only for standard input: the child reads ends[0] and we write ends[1].
    // For output and error the roles swap.
    childEnd = childReads ? ends[0] : ends[1];
    ourEnd = childReads ? ends[1] : ends[0];
    return true;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const Options& options)
    : native_(std::make_unique<Native>()) {
    // The child's ends: opened here, put in place by the spawn's file actions, closed after.
    int childFds[3] = {-1, -1, -1};
    // Index i is also the child's descriptor number (0 input, 1 output, 2 error), which the dup2
    // actions below rely on.
    int* ourFds[3] = {&native_->input, &native_->output, &native_->error};
    const Stream streams[3] = {options.input, options.output, options.error};
    const std::filesystem::path* files[3] = {&options.inputFile, &options.outputFile,
                                             &options.errorFile};
    bool ready = true;
    for (int i = 0; i < 3 && ready; ++i) {
        switch (streams[i]) {
            case Stream::Pipe:
                ready = makePipe(childFds[i], *ourFds[i], i == 0, startError_);
                break;
            case Stream::Null:
                childFds[i] = ::open("/dev/null", (i == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
                break;
            case Stream::File:
                // Input opens an existing file or device and does not make it this process's
                // controlling terminal. Output files are created or truncated with owner-only mode
                // 0600.
                childFds[i] = i == 0 ? ::open(files[i]->c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC)
                                     : ::open(files[i]->c_str(),
                                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                break;
            case Stream::Inherit:
                break;
        }
        // Inherit leaves childFds[i] at -1, so no dup2 is added and the child keeps descriptor i
        // of this process. A pipe failure has already set startError_, so the generic message with
        // errno only reports an open() failure.
        if (ready && streams[i] != Stream::Inherit && childFds[i] < 0) {
            ready = false;
            if (startError_.empty())
                startError_ = errorText("cannot open a standard stream", errno);
        }
    }
    // Only a piped stream has anything to read. Marking the others ended makes readLine and
    // waitFor return false at once instead of waiting for the deadline.
    out_.ended = options.output != Stream::Pipe;
    err_.ended = options.error != Stream::Pipe;

    if (ready) {
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // Must outlive posix_spawn, since each envp entry points into one of these strings.
        std::vector<std::string> environment = childEnvironment(options.environment);
        std::vector<char*> envp;
        for (auto& entry : environment) envp.push_back(entry.data());
        envp.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        for (int i = 0; i < 3; ++i)
            if (childFds[i] >= 0) posix_spawn_file_actions_adddup2(&actions, childFds[i], i);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // The child starts with the signal rules of a fresh program, whatever this one set.
        sigset_t defaults;
        sigemptyset(&defaults);
        // These are reset to their default action in the child. An ignored SIGPIPE here, for
        // example, would otherwise stay ignored across exec.
        for (int number : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2})
            sigaddset(&defaults, number);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // The child starts with no signal blocked, even one the spawning thread is blocking at the
        // time.
        posix_spawnattr_setsigmask(&attributes, &none);
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (options.ownGroup) {
            flags |= POSIX_SPAWN_SETPGROUP;
            // Group 0 means the child's own pid, making it the leader of a new group.
            posix_spawnattr_setpgroup(&attributes, 0);
        }
        posix_spawnattr_setflags(&attributes, flags);
        // posix_spawn does not search PATH, so `program` is taken as a path. It returns an error
        // number rather than setting errno, which is why `failed` goes to errorText.
        const int failed = ::posix_spawn(&native_->pid, program.c_str(), &actions, &attributes,
                                         argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
        if (failed != 0) {
            native_->pid = -1;
            startError_ = errorText("cannot start " + program, failed);
        }
    }
    // The child has its own copies now, or none was started. Our read end only reports end-of-file
    // once every write end, including this copy, is closed.
    for (int& fd : childFds) closeFd(fd);
    if (native_->pid <= 0) {
        closeFd(native_->input);
        closeFd(native_->output);
        closeFd(native_->error);
        out_.ended = err_.ended = true;
    }
}

// Only a child not yet reaped by reapNow is killed. waitpid then reaps it so no zombie remains.
ChildProcess::~ChildProcess() {
    if (native_->pid > 0 && !exited_) {
        ::kill(native_->pid, SIGKILL);
        ::waitpid(native_->pid, nullptr, 0);
    }
}

bool ChildProcess::started() const {
    return native_->pid > 0;
}

std::int64_t ChildProcess::id() const {
    return native_->pid > 0 ? native_->pid : 0;
}

bool ChildProcess::write(std::string_view text) {
    if (native_->input < 0) return false;
    // A child that is gone raises SIGPIPE: held back on this thread and taken away.
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    bool ok = true;
    while (ok && !text.empty()) {
        const ssize_t n = ::write(native_->input, text.data(), text.size());
        // A write interrupted by a signal is retried. A zero-byte write counts as failure.
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) text.remove_prefix(static_cast<size_t>(n));
    }
    // Writing to a pipe with no reader fails with EPIPE and raises SIGPIPE. The signal stays
    // pending while blocked, and the zero-timeout sigtimedwait consumes it so restoring the mask
    // does not deliver it.
    if (!ok && errno == EPIPE) {
        const timespec now{};
        ::sigtimedwait(&pipeSignal, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return ok;
}

void ChildProcess::closeInput() {
    // The child sees end-of-file on its standard input once this, the last write end, is closed.
    closeFd(native_->input);
}

void ChildProcess::closeOutputs() {
    closeFd(native_->output);
    closeFd(native_->error);
    out_.ended = err_.ended = true;
}

// One pass only: polls the open output pipes and reads at most 4096 bytes from each ready one.
// Callers loop until their deadline.
size_t ChildProcess::pump(Clock::time_point deadline) {
    pollfd entries[2];
    Buffer* buffers[2];
    int* fds[2];
    nfds_t count = 0;
    for (auto [fd, into] :
         {std::pair{&native_->output, &out_}, std::pair{&native_->error, &err_}}) {
        if (*fd < 0) continue;
        entries[count] = {*fd, POLLIN, 0};
        buffers[count] = into;
        fds[count++] = fd;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // The time left, clamped to 0..60000 ms so it fits an int. A deadline 2.5 s away gives 2500; a
    // past deadline gives 0, and poll then only checks.
    const int waitMs = left > 0 ? static_cast<int>(std::min<long long>(left, 60000)) : 0;
    // With no pipe open, sleeps at most 5 ms so a caller looping to a deadline does not spin.
    if (count == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(waitMs, 5)));
        return 0;
    }
    // A timeout and a poll failure (EINTR among them) both return 0, and the caller tries again.
    if (::poll(entries, count, waitMs) <= 0) return 0;
    size_t total = 0;
    for (nfds_t i = 0; i < count; ++i) {
        if (entries[i].revents == 0) continue;
        char chunk[4096];
        const ssize_t n = ::read(*fds[i], chunk, sizeof chunk);
        if (n > 0) {
            buffers[i]->text.append(chunk, static_cast<size_t>(n));
            total += static_cast<size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            closeFd(*fds[i]);
            buffers[i]->ended = true;
        }
    }
    return total;
}

bool ChildProcess::reapNow() {
    if (exited_) return true;
    if (native_->pid <= 0) return false;
    int status = 0;
    rusage usage{};
    // WNOHANG returns at once while the child still runs. wait4 also fills in the child's user and
    // system CPU time.
    if (::wait4(native_->pid, &status, WNOHANG, &usage) != native_->pid) return false;
    exited_ = true;
    for (const timeval& t : {usage.ru_utime, usage.ru_stime})
        cpuSeconds_ += static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    // exit(3) gives 3; death by signal 9 gives 128 + 9 = 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool ChildProcess::signal(int number) {
    // Once reapNow has reaped the child, its pid may belong to another process, so no signal is
    // sent.
    return native_->pid > 0 && !exited_ && ::kill(native_->pid, number) == 0;
}

bool ChildProcess::interrupt() {
    return signal(SIGINT);
}
bool ChildProcess::terminate() {
    return signal(SIGTERM);
}
bool ChildProcess::kill() {
    return signal(SIGKILL);
}
bool ChildProcess::suspend() {
    return signal(SIGSTOP);
}
bool ChildProcess::resume() {
    return signal(SIGCONT);
}
const char* ChildProcess::suspendUnavailable() {
    // nullptr because suspend and resume work here.
    return nullptr;
}

}  // namespace kestrova::testing
