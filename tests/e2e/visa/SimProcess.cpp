/*
 * Starts the simulator as a child process joined to this one by two pipes, one to its standard
 * input and one from its standard output. The constructor reads output lines until it has
 * collected `listeners` resource strings from "ready " lines or its deadline passes. `control`
 * writes one line and reads one answer line. Every read goes through `readLine`, which keeps any
 * bytes after the returned line in `pending_`, so startup lines and control answers come out of
 * one shared buffer in order. The destructor stops the child and closes both pipe ends; Windows
 * and POSIX each implement the same members.
 */
#include "SimProcess.h"

#include <cstdlib>
#include <thread>

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace vantrelvisa::test {
namespace {

// An empty variable counts as unset and falls back to `program`.
std::string chosenProgram(const std::string& program) {
    const char* override = std::getenv("KESTROVA_SIM_PATH");
    return override && *override ? std::string(override) : program;
}

}  // namespace

#if defined(_WIN32)

namespace {

// Converts in two passes: a call with no buffer returns the needed length, and a second call fills
// a string of that length. Empty text returns early because a zero-length conversion reports
// failure.
std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0);
    std::wstring out(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(),
                          size);
    return out;
}

// One argument quoted so that the child's command-line parser gives it back unchanged:
// backslashes are literal except before a quote.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled and one more escapes the quote, e.g. `a\"b`
        // becomes `"a\\\"b"`; backslashes before any other character stay as they are.
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    // Trailing backslashes are doubled so they do not escape the closing quote: `C:\dir\` becomes
    // `"C:\dir\\"`.
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

}  // namespace

struct SimProcess::Child {
    PROCESS_INFORMATION process{};
    HANDLE output = nullptr;  // the child's standard output, read here
    HANDLE input = nullptr;   // its standard input, written here
};

SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& options,
                       size_t listeners)
    : child_(std::make_unique<Child>()) {
    const std::wstring path = wide(chosenProgram(program));
    std::wstring commandLine = quoted(path);
    for (const auto& option : options) commandLine += L" " + quoted(wide(option));
    // Both pipes are created inheritable; the parent's ends are then marked non-inheritable so the
    // child gets only its own.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, inRead = nullptr, inWrite = nullptr;
    if (!::CreatePipe(&outRead, &outWrite, &inherit, 0)) return;
    if (!::CreatePipe(&inRead, &inWrite, &inherit, 0)) {
        ::CloseHandle(outRead);
        ::CloseHandle(outWrite);
        return;
    }
    // Only the child's ends are inherited.
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = inRead;
    startup.hStdOutput = outWrite;
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    // Handle inheritance is on so the child receives the pipe ends named in `startup`.
    // `commandLine` is passed as a writable buffer because CreateProcessW may modify it.
    const bool started = ::CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                          0, nullptr, nullptr, &startup, &child_->process) != 0;
    ::CloseHandle(outWrite);
    ::CloseHandle(inRead);
    // The parent's ends are kept even when the start failed, so the destructor still closes them.
    child_->output = outRead;
    child_->input = inWrite;
    if (!started) {
        // Zeroing the process information makes the destructor skip waiting on a process that
        // never started.
        child_->process = {};
        return;
    }
    // Lines other than "ready RESOURCE" are skipped. If the deadline passes or the pipe fails,
    // `resources_` stays short and `resource()` returns an empty string.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string line;
    while (resources_.size() < listeners && readLine(line, until))
        if (line.rfind("ready ", 0) == 0) resources_.push_back(line.substr(6));
}

SimProcess::~SimProcess() {
    if (child_->process.hProcess) {
        // The simulator's way of being asked to stop on Windows, where there are no signals.
        DWORD written = 0;
        ::WriteFile(child_->input, "quit\n", 5, &written, nullptr);
        // The child gets 5 seconds to act on "quit" before it is terminated.
        if (::WaitForSingleObject(child_->process.hProcess, 5000) != WAIT_OBJECT_0) {
            ::TerminateProcess(child_->process.hProcess, 1);
            ::WaitForSingleObject(child_->process.hProcess, 5000);
        }
        ::CloseHandle(child_->process.hProcess);
        ::CloseHandle(child_->process.hThread);
    }
    if (child_->input) ::CloseHandle(child_->input);
    if (child_->output) ::CloseHandle(child_->output);
}

// Returns an empty string when the write fails or no line arrives within 10 seconds, because
// `readLine` clears `answer` before it starts.
std::string SimProcess::control(const std::string& line) {
    const std::string text = line + "\n";
    DWORD written = 0;
    if (!child_->input || !::WriteFile(child_->input, text.data(), static_cast<DWORD>(text.size()),
                                       &written, nullptr))
        return {};
    std::string answer;
    readLine(answer, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    return answer;
}

// A complete line already in `pending_` is returned without touching the pipe or the deadline. A
// trailing carriage return is removed here only.
bool SimProcess::readLine(std::string& line, std::chrono::steady_clock::time_point until) {
    line.clear();
    for (;;) {
        size_t at = pending_.find('\n');
        if (at != std::string::npos) {
            line = pending_.substr(0, at);
            pending_.erase(0, at + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        if (std::chrono::steady_clock::now() >= until || !child_->output) return false;
        // An anonymous pipe cannot be waited on with a time limit: look, then sleep a little.
        DWORD available = 0;
        if (!::PeekNamedPipe(child_->output, nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        char buffer[512];
        DWORD n = 0;
        // Reading no more than PeekNamedPipe reported keeps ReadFile from blocking past the
        // deadline.
        if (!::ReadFile(child_->output, buffer,
                        available < sizeof buffer ? available : DWORD{sizeof buffer}, &n,
                        nullptr) ||
            n == 0)
            return false;
        pending_.append(buffer, n);
    }
}

#else

struct SimProcess::Child {
    pid_t pid = -1;
    int output = -1;
    int input = -1;
};

SimProcess::SimProcess(const std::string& program, const std::vector<std::string>& options,
                       size_t listeners)
    : child_(std::make_unique<Child>()) {
    const std::string path = chosenProgram(program);
    int out[2], in[2];
    // O_CLOEXEC keeps these ends out of any other program the process starts. The dup2 copies in
    // the child do not carry the flag, so its standard input and output survive execv.
    if (::pipe2(out, O_CLOEXEC) != 0) return;
    if (::pipe2(in, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return;
    }
    // Everything the child needs is ready before the fork: it only redirects and execs.
    std::vector<char*> argv;
    // The argv pointers point into `path` and `options`, which stay alive until execv copies them.
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const auto& option : options) argv.push_back(const_cast<char*>(option.c_str()));
    argv.push_back(nullptr);
    child_->pid = ::fork();
    // If execv fails, the child leaves with status 127 through _exit, which runs no atexit
    // handlers. The parent then reads end-of-file and gets no resources.
    if (child_->pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(in[0], STDIN_FILENO);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(in[0]);
    child_->output = out[0];
    child_->input = in[1];
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string line;
    while (resources_.size() < listeners && readLine(line, until))
        if (line.rfind("ready ", 0) == 0) resources_.push_back(line.substr(6));
}

SimProcess::~SimProcess() {
    if (child_->pid > 0) {
        ::kill(child_->pid, SIGTERM);
        // SIGTERM gets up to 200 checks 10 ms apart, about 2 seconds, before SIGKILL. The blocking
        // waitpid then reaps the child.
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(child_->pid, nullptr, WNOHANG) == child_->pid) {
                child_->pid = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (child_->pid > 0) {
            ::kill(child_->pid, SIGKILL);
            ::waitpid(child_->pid, nullptr, 0);
        }
    }
    if (child_->output >= 0) ::close(child_->output);
    if (child_->input >= 0) ::close(child_->input);
}

std::string SimProcess::control(const std::string& line) {
    std::string text = line + "\n";
    if (child_->input < 0 || ::write(child_->input, text.data(), text.size()) < 0) return {};
    std::string answer;
    readLine(answer, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    return answer;
}

bool SimProcess::readLine(std::string& line, std::chrono::steady_clock::time_point until) {
    line.clear();
    for (;;) {
        size_t at = pending_.find('\n');
        if (at != std::string::npos) {
            line = pending_.substr(0, at);
            pending_.erase(0, at + 1);
            return true;
        }
        // The cast truncates, so 0.7 ms left counts as 0 and ends the wait.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0 || child_->output < 0) return false;
        pollfd entry{child_->output, POLLIN, 0};
        // A poll timeout or an error, including an interrupted call, ends the read with false.
        if (::poll(&entry, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[512];
        ssize_t n = ::read(child_->output, buffer, sizeof buffer);
        if (n <= 0) return false;
        pending_.append(buffer, static_cast<size_t>(n));
    }
}

#endif

}  // namespace vantrelvisa::test
