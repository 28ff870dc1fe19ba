#include "CliProcess.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <sstream>
#include <thread>
#include <utility>

namespace kestrova::testing {
namespace {

// Where the children keep their update history: XDG_STATE_HOME on Linux, LOCALAPPDATA on
// Windows, in a folder removed when the test binary ends.
const TemporaryFolder& stateHome() {
    static const TemporaryFolder folder("kestrova-state");
    return folder;
}

std::pair<std::string, std::string> stateVariable() {
#ifdef _WIN32
    return {"LOCALAPPDATA", stateHome().path().string()};
#else
    return {"XDG_STATE_HOME", stateHome().path().string()};
#endif
}

#ifndef _WIN32
// A pseudo-terminal of 100 x 24 columns and rows: its master (non-blocking, -1 on failure)
// and the name of the side the child writes to.
int openTerminal(std::string& name) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) return -1;
    const char* slaveName = nullptr;
    if (grantpt(master) != 0 || unlockpt(master) != 0 || !(slaveName = ptsname(master))) {
        ::close(master);
        return -1;
    }
    name = slaveName;
    const int slave = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave >= 0) {
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 24;
        ioctl(slave, TIOCSWINSZ, &size);
        ::close(slave);
    }
    fcntl(master, F_SETFL, O_NONBLOCK);
    return master;
}
#endif

}  // namespace

const char* interruptUnavailable() {
#ifdef _WIN32
    // Ctrl+Break travels through a console: the children share this process's, made here
    // when the test runs without one (as under ctest or wine without a terminal).
    static const bool console = GetConsoleCP() != 0 || AllocConsole();
    if (!console)
        return "Ctrl+Break reaches a child only through a console shared with it, and none "
               "could be made for this test (wine has none without a terminal or a display)";
#endif
    return nullptr;
}

bool waitForFileText(const std::filesystem::path& path, const std::string& text,
                     std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (fileText(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string testHistoryPath() {
    return (stateHome().path() / "kestrova" / "history.jsonl").string();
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
    ChildProcess::Options options;
    options.environment = {stateVariable()};
    options.output = ChildProcess::Stream::File;
    options.error = ChildProcess::Stream::File;
    options.outputFile = folder_ / "out";
    options.errorFile = folder_ / "err";
#ifdef _WIN32
    // Ctrl+Break reaches only a process group of its own.
    options.ownGroup = true;
#else
    if (output == Output::Terminal || output == Output::TerminalWithErrors) {
        std::string name;
        terminal_ = openTerminal(name);
        options.outputFile = name;
        if (output == Output::TerminalWithErrors) options.errorFile = name;
    }
    if (output == Output::AnswersFromTerminal) {
        std::string name;
        input_ = openTerminal(name);
        options.input = ChildProcess::Stream::File;
        options.inputFile = name;
    }
#endif
    if (output == Output::ClosedPipes) {
        options.output = ChildProcess::Stream::Pipe;
        options.error = ChildProcess::Stream::Pipe;
    }
    child_ = std::make_unique<ChildProcess>(KESTROVA_CLI, arguments, options);
    // The readers go at once: every write of the child fails (EPIPE, or a broken pipe).
    if (output == Output::ClosedPipes) child_->closeOutputs();
}

CliProcess::~CliProcess() {
    child_.reset();
#ifndef _WIN32
    if (terminal_ >= 0) ::close(terminal_);
    if (input_ >= 0) ::close(input_);
#endif
}

bool CliProcess::answer(const std::string& line) {
#ifndef _WIN32
    const std::string typed = line + "\n";
    return input_ >= 0 &&
           ::write(input_, typed.data(), typed.size()) == static_cast<ssize_t>(typed.size());
#else
    (void)line;
    return false;
#endif
}

bool CliProcess::waitForError(const std::string& text, std::chrono::milliseconds timeout) const {
    return waitForFileText(folder_ / "err", text, timeout);
}

void CliProcess::readTerminal() {
#ifndef _WIN32
    if (terminal_ < 0) return;
    char buffer[4096];
    for (ssize_t n; (n = ::read(terminal_, buffer, sizeof buffer)) > 0;) {
        terminalText_.append(buffer, static_cast<std::size_t>(n));
    }
#endif
}

int CliProcess::wait(std::chrono::seconds timeout) {
    if (terminal_ < 0) return child_->wait(timeout);
    // A terminal nobody reads would hold the child in its next write.
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        readTerminal();
        const int status = child_->wait(std::chrono::milliseconds(20));
        if (status != -1 || !child_->started()) {
            readTerminal();
            return status;
        }
    }
    return -1;
}

std::string CliProcess::out() const {
    if (terminal_ >= 0) return terminalText_;
    return withLfLines(fileText(folder_ / "out"));
}

std::string CliProcess::err() const {
    return withLfLines(fileText(folder_ / "err"));
}

}  // namespace kestrova::testing
