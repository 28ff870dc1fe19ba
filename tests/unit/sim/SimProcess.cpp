/*
 * Starts the simulator binary with posix_spawn, its standard input and output tied to pipes, then
 * collects the resource strings from its ready lines. control writes one line to the child and
 * reads one line back through readLine, which keeps any bytes past the newline in buffered_; the
 * constructor and control share that buffer, so lines are never lost between calls. stop sends
 * SIGTERM and polls for the exit, falling back to SIGKILL, and the destructor calls it before
 * closing the pipe ends.
 */
#include "SimProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

namespace kestrova::sim::testing {

SimProcess::SimProcess(const std::vector<std::string>& arguments) {
    int in[2];
    int out[2];
    // All four ends are close-on-exec; the dup2 copies made for the child are not, so it keeps
    // only its stdin and stdout.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // argv[0] is the binary path; the char pointers stay valid while all lives.
    std::vector<std::string> all{KESTROVA_SIM_PATH};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (::posix_spawn(&pid_, KESTROVA_SIM_PATH, &actions, nullptr, argv.data(), environ) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    output_ = out[0];
    // After a failed spawn resources_ stays empty, so ready() is false.
    if (pid_ < 0) return;
    // One ready line per listener, each written at once when the listeners are bound.
    std::string line = readLine(10000);
    while (line.rfind("ready ", 0) == 0) {
        resources_.push_back(line.substr(6));
        pollfd p{output_, POLLIN, 0};
        if (buffered_.find('\n') == std::string::npos && ::poll(&p, 1, 200) <= 0) break;
        line = readLine(1000);
    }
}

SimProcess::~SimProcess() {
    stop();
    if (input_ >= 0) ::close(input_);
    if (output_ >= 0) ::close(output_);
}

int SimProcess::port(const std::string& marker) const {
    for (const std::string& resource : resources_) {
        if (resource.find(marker) == std::string::npos) continue;
        // "...::hislip0,PORT::INSTR", "...,PORT::inst0::INSTR", "...::PORT::SOCKET"
        const auto comma = resource.find(',');
        // For the comma forms the port follows the comma and stoi stops at the next ':', so
        // hislip0,4880::INSTR gives 4880.
        if (comma != std::string::npos) return std::stoi(resource.substr(comma + 1));
        const auto end = resource.rfind("::SOCKET");
        // The port lies between the "::" before "::SOCKET" and it: ...::5025::SOCKET gives 5025.
        return std::stoi(resource.substr(resource.rfind("::", end - 1) + 2));
    }
    return -1;
}

std::string SimProcess::readLine(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (buffered_.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{output_, POLLIN, 0};
        // A timeout, end of file or read error returns an empty string, keeping any partial line
        // in buffered_.
        if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return {};
        char chunk[4096];
        const ssize_t got = ::read(output_, chunk, sizeof chunk);
        if (got <= 0) return {};
        buffered_.append(chunk, static_cast<size_t>(got));
    }
    const auto newline = buffered_.find('\n');
    std::string line = buffered_.substr(0, newline);
    // The line and its newline are removed; bytes after it stay for the next call.
    buffered_.erase(0, newline + 1);
    return line;
}

std::string SimProcess::control(const std::string& line) {
    const std::string text = line + "\n";
    // A short or failed write returns an empty string without reading.
    if (::write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return {};
    return readLine(5000);
}

int SimProcess::stop() {
    if (pid_ < 0) return -1;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // 1000 polls 10 ms apart give the child about 10 s to exit.
    for (int i = 0; i < 1000; ++i) {
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            // A child ended by a signal reports 128 plus the signal number.
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return -1;
}

}  // namespace kestrova::sim::testing
