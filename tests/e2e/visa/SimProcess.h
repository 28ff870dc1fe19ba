#pragma once

// Runs kestrova-sim as a child process for the length of a test: starts it with the given
// options, waits for its "ready RESOURCE" lines, and stops it (SIGTERM, then SIGKILL) when
// destroyed.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vantrelvisa::test {

class SimProcess {
  public:
    SimProcess(const std::string& program, const std::vector<std::string>& options,
               size_t listeners) {
        int out[2], in[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(in, O_CLOEXEC) != 0) return;
        // Everything the child needs is ready before the fork: it only redirects and execs.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& option : options) argv.push_back(const_cast<char*>(option.c_str()));
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(in[0], STDIN_FILENO);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(in[0]);
        stdout_ = out[0];
        stdin_ = in[1];
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        std::string line;
        while (resources_.size() < listeners && readLine(line, until))
            if (line.rfind("ready ", 0) == 0) resources_.push_back(line.substr(6));
    }
    ~SimProcess() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(stdout_);
        ::close(stdin_);
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // The resource strings in the order the simulator printed them.
    const std::vector<std::string>& resources() const { return resources_; }
    // The first resource whose text contains `part` ("hislip", "inst0", "SOCKET").
    std::string resource(const std::string& part) const {
        for (const auto& r : resources_)
            if (r.find(part) != std::string::npos) return r;
        return {};
    }
    // Sends one control line ("power-cycle") and returns the first answer line.
    std::string control(const std::string& line) {
        std::string text = line + "\n";
        if (::write(stdin_, text.data(), text.size()) < 0) return {};
        std::string answer;
        readLine(answer, std::chrono::steady_clock::now() + std::chrono::seconds(10));
        return answer;
    }

  private:
    bool readLine(std::string& line, std::chrono::steady_clock::time_point until) {
        line.clear();
        for (;;) {
            size_t at = pending_.find('\n');
            if (at != std::string::npos) {
                line = pending_.substr(0, at);
                pending_.erase(0, at + 1);
                return true;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd entry{stdout_, POLLIN, 0};
            if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[512];
            ssize_t n = ::read(stdout_, buffer, sizeof buffer);
            if (n <= 0) return false;
            pending_.append(buffer, static_cast<size_t>(n));
        }
    }

    pid_t pid_ = -1;
    int stdout_ = -1;
    int stdin_ = -1;
    std::string pending_;
    std::vector<std::string> resources_;
};

}  // namespace vantrelvisa::test
