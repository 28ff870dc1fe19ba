#include "CliProcess.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace kestrova::testing {
namespace {

// Keeps every child's update history out of the user's home.
class TemporaryStateHome final : public ::testing::Environment {
  public:
    void SetUp() override {
        char pattern[] = "/tmp/kestrova-state-XXXXXX";
        if (mkdtemp(pattern)) folder_ = pattern;
        setenv("XDG_STATE_HOME", folder_.c_str(), 1);
    }
    void TearDown() override {
        std::error_code ec;
        if (!folder_.empty()) std::filesystem::remove_all(folder_, ec);
    }

  private:
    std::string folder_;
};

[[maybe_unused]] ::testing::Environment* const stateHome =
    ::testing::AddGlobalTestEnvironment(new TemporaryStateHome);

std::string temporaryFile(const char* pattern) {
    std::string path = pattern;
    const int fd = mkstemp(path.data());
    if (fd >= 0) ::close(fd);
    return path;
}

}  // namespace

std::string fileText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

bool waitForFileText(const std::string& path, const std::string& text,
                     std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (fileText(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string testHistoryPath() {
    const char* state = std::getenv("XDG_STATE_HOME");
    return std::string(state ? state : "/nonexistent") + "/kestrova/history.jsonl";
}

std::vector<nlohmann::json> testHistory() {
    std::vector<nlohmann::json> records;
    std::istringstream lines(fileText(testHistoryPath()));
    for (std::string line; std::getline(lines, line);) {
        records.push_back(nlohmann::json::parse(line, nullptr, false));
    }
    return records;
}

CliProcess::CliProcess(const std::vector<std::string>& arguments, Output output) {
    outPath_ = temporaryFile("/tmp/kestrova-cli-out-XXXXXX");
    errPath_ = temporaryFile("/tmp/kestrova-cli-err-XXXXXX");
    int outPipe[2] = {-1, -1};
    int errPipe[2] = {-1, -1};
    if (output == Output::ClosedPipes && (pipe(outPipe) != 0 || pipe(errPipe) != 0)) return;
    std::string terminalName;
    if (output == Output::Terminal) {
        terminal_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (terminal_ < 0 || grantpt(terminal_) != 0 || unlockpt(terminal_) != 0) return;
        terminalName = ptsname(terminal_);
        fcntl(terminal_, F_SETFL, O_NONBLOCK);
    }
    pid_ = fork();
    if (pid_ == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        if (output == Output::ClosedPipes) {
            dup2(outPipe[1], STDOUT_FILENO);
            dup2(errPipe[1], STDERR_FILENO);
            for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) ::close(fd);
        } else if (output == Output::Terminal) {
            const int slave = ::open(terminalName.c_str(), O_RDWR | O_NOCTTY);
            winsize size{};
            size.ws_col = 100;
            size.ws_row = 24;
            ioctl(slave, TIOCSWINSZ, &size);
            dup2(slave, STDOUT_FILENO);
            dup2(::open(errPath_.c_str(), O_WRONLY | O_TRUNC), STDERR_FILENO);
        } else {
            dup2(::open(outPath_.c_str(), O_WRONLY | O_TRUNC), STDOUT_FILENO);
            dup2(::open(errPath_.c_str(), O_WRONLY | O_TRUNC), STDERR_FILENO);
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(KESTROVA_CLI));
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(KESTROVA_CLI, argv.data());
        _exit(127);
    }
    // The readers go at once: every write of the child fails with EPIPE.
    for (int fd : {outPipe[0], outPipe[1], errPipe[0], errPipe[1]}) {
        if (fd >= 0) ::close(fd);
    }
}

CliProcess::~CliProcess() {
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (terminal_ >= 0) ::close(terminal_);
    std::remove(outPath_.c_str());
    std::remove(errPath_.c_str());
}

void CliProcess::signal(int number) const {
    if (pid_ > 0) kill(pid_, number);
}

bool CliProcess::waitForError(const std::string& text, std::chrono::milliseconds timeout) const {
    return waitForFileText(errPath_, text, timeout);
}

void CliProcess::readTerminal() {
    if (terminal_ < 0) return;
    char buffer[4096];
    for (ssize_t n; (n = ::read(terminal_, buffer, sizeof buffer)) > 0;) {
        terminalText_.append(buffer, static_cast<std::size_t>(n));
    }
}

int CliProcess::wait(std::chrono::seconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (pid_ > 0 && std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A terminal nobody reads would hold the child in its next write.
        readTerminal();
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            readTerminal();
            pid_ = -1;
            if (WIFEXITED(status)) return WEXITSTATUS(status);
            return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string CliProcess::out() const {
    if (terminal_ >= 0) return terminalText_;
    return fileText(outPath_);
}

std::string CliProcess::err() const {
    return fileText(errPath_);
}

}  // namespace kestrova::testing
