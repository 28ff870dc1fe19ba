/*
 * Turns the four blocked signals into a signalfd and reads standard input directly, so the loop
 * can poll both alongside its sockets. takeLines must receive the two pollfd entries in the order
 * addPollEntries pushed them: the signal descriptor first, then standard input.
 */
#include <pthread.h>
#include <sys/signalfd.h>

#include <csignal>

#include "sim/ControlInput.h"
#include "sim/Socket.h"

namespace kestrova::sim {

struct ControlInput::State {
    FileDescriptor signalFd;
    bool stdinOpen = true;
    std::string stdinBuffer;
};

ControlInput::ControlInput() : state_(std::make_shared<State>()) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    sigaddset(&signals, SIGUSR2);
    // Blocked here, before any connection thread exists, so they all inherit the mask.
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Blocked signals stay pending and are read from this descriptor instead of running a handler.
    state_->signalFd.reset(::signalfd(-1, &signals, SFD_CLOEXEC));
}

ControlInput::~ControlInput() = default;

std::size_t ControlInput::entryCount() const {
    return 2;
}

void ControlInput::addPollEntries(std::vector<pollfd>& fds) const {
    fds.push_back({state_->signalFd.get(), POLLIN, 0});
    // A negative descriptor makes poll skip the entry, so standard input is no longer watched once
    // it has closed.
    fds.push_back({state_->stdinOpen ? STDIN_FILENO : -1, POLLIN, 0});
}

std::vector<std::string> ControlInput::takeLines(const pollfd* entries) {
    std::vector<std::string> lines;
    if (entries[0].revents & POLLIN) {
        signalfd_siginfo info{};
        // One signal is taken per wakeup; a short read yields no line.
        if (::read(state_->signalFd.get(), &info, sizeof info) == sizeof info) {
            if (info.ssi_signo == SIGUSR1) {
                lines.push_back("power-cycle");
            } else if (info.ssi_signo == SIGUSR2) {
                lines.push_back("state");
            } else {
                // SIGINT or SIGTERM, the only other signals in the set.
                lines.push_back("quit");
            }
        }
    }
    if (entries[1].revents & (POLLIN | POLLHUP | POLLERR)) {
        char chunk[512];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // Zero means end of file and a negative count means a read error; either way standard
        // input is given up.
        if (got <= 0) {
            state_->stdinOpen = false;  // no test driver attached; signals still work
        } else {
            state_->stdinBuffer.append(chunk, static_cast<size_t>(got));
            for (std::string& line : takeCompleteLines(state_->stdinBuffer))
                lines.push_back(std::move(line));
        }
    }
    return lines;
}

}  // namespace kestrova::sim
