#pragma once

#include <sys/types.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace kestrova::testing {

// kestrova-cli as a child process that a test can signal while it runs: standard input from
// /dev/null, standard output and error into files (or into pipes whose reader is gone at
// once, as when the terminal or the reading program went away, or standard output on a
// pseudo-terminal of 100 x 24 that wait() reads). Killed and reaped if still running when
// this object goes.
class CliProcess {
  public:
    enum class Output { Files, ClosedPipes, Terminal };

    CliProcess(const std::vector<std::string>& arguments, Output output = Output::Files);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void signal(int number) const;
    pid_t pid() const { return pid_; }
    // True once standard error holds text; false after the timeout.
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout) const;
    // The exit status, or 128 + the signal that ended it; -1 if it ran past the timeout.
    int wait(std::chrono::seconds timeout = std::chrono::seconds(120));

    // Standard output; with Output::Terminal, the bytes the terminal received until wait().
    std::string out() const;
    std::string err() const;
    nlohmann::json json() const { return nlohmann::json::parse(out(), nullptr, false); }

  private:
    void readTerminal();

    pid_t pid_ = -1;
    int terminal_ = -1;
    std::string terminalText_;
    std::string outPath_;
    std::string errPath_;
};

// The history file the children write: every test binary that links this runs its children
// with XDG_STATE_HOME in a temporary folder of its own.
std::string testHistoryPath();
// Its records, one JSON value per line (a damaged line is a discarded value).
std::vector<nlohmann::json> testHistory();

// True once the file holds text; false after the timeout.
bool waitForFileText(const std::string& path, const std::string& text,
                     std::chrono::milliseconds timeout);
std::string fileText(const std::string& path);

}  // namespace kestrova::testing
