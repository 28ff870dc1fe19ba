/*
 * Starts a program as a child process with its standard output sent to a fresh temporary file and
 * its standard input on a pipe the parent holds open. It then reads that file every 20 ms, for up
 * to 20 s, until a complete `ready ` line gives the resource or the child exits. The destructor
 * stops the child with SIGTERM, then SIGKILL, reaps it, closes the pipe and deletes the file.
 */
#include "SimProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace kestrova::testing {
namespace {

constexpr auto kReadyTimeout = std::chrono::seconds(20);

// The first complete `ready RESOURCE` line written so far, or empty.
std::string readyResource(const std::string& outputPath) {
    std::ifstream output(outputPath);
    std::stringstream text;
    text << output.rdbuf();
    std::string line;
    while (std::getline(text, line)) {
        // getline sets eof only when the line it just read had no closing line feed, so a
        // half-written last line is never taken.
        if (text.eof()) break;  // a line still being written
        if (line.rfind("ready ", 0) == 0) return line.substr(6);
    }
    return {};
}

}  // namespace

SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& arguments) {
    // mkstemp overwrites the XXXXXX in place, so pattern then holds the real file's path.
    char pattern[] = "/tmp/kestrova-sim-out-XXXXXX";
    const int outFd = mkstemp(pattern);
    // On any early return pid_ stays -1 and resource_ stays empty, so ready() is false and the
    // destructor sends no signal.
    if (outFd < 0) return;
    outputPath_ = pattern;
    int in[2];
    if (pipe2(in, O_CLOEXEC) != 0) {
        ::close(outFd);
        return;
    }
    pid_ = fork();
    if (pid_ == 0) {
        // The simulator's standard input stays open (and silent) for its whole life.
        dup2(in[0], STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // execv returns only on failure; the child then exits with 127, and the parent sees that
        // exit through waitpid below.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    ::close(outFd);
    ::close(in[0]);
    // The write end is kept until the destructor, so the child never reads end of input on
    // standard input.
    stdinFd_ = in[1];
    if (pid_ < 0) return;

    const auto deadline = std::chrono::steady_clock::now() + kReadyTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        resource_ = readyResource(outputPath_);
        if (!resource_.empty()) return;
        int status = 0;
        // A child that exits before printing `ready` is reaped here; clearing pid_ keeps the
        // destructor from signalling that process ID.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

SimProcess::~SimProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Up to 100 checks 20 ms apart, about 2 s, before SIGKILL and a blocking wait.
        for (int i = 0; i < 100 && pid_ > 0; ++i) {
            if (waitpid(pid_, &status, WNOHANG) == pid_) pid_ = -1;
            if (pid_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
    if (stdinFd_ >= 0) ::close(stdinFd_);
    if (!outputPath_.empty()) std::remove(outputPath_.c_str());
}

void SimProcess::signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
}

std::string SimProcess::lanAddress() const {
    const std::string prefix = "TCPIP0::";
    const std::string suffix = "::INSTR";
    if (resource_.rfind(prefix, 0) != 0 || resource_.size() < prefix.size() + suffix.size()) {
        return resource_;
    }
    return resource_.substr(prefix.size(), resource_.size() - prefix.size() - suffix.size());
}

}  // namespace kestrova::testing
