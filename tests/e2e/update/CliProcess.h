#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

namespace kestrova::testing {

// kestrova-cli as a child process that a test can interrupt while it runs: standard input
// from the null device, standard output and error into files of its own (or into pipes whose
// reader is gone at once, as when the terminal or the reading program went away; or, POSIX
// only, standard output on a pseudo-terminal of 100 x 24 that wait() reads). Its update
// history goes to the test binary's own folder (testHistoryPath). Killed and reaped if still
// running when this object goes.
class CliProcess {
  public:
    // TerminalWithErrors: standard error on the same pseudo-terminal as standard output.
    // AnswersFromTerminal (POSIX only): standard input from a pseudo-terminal that answer()
    // types into, so that the questions are asked; the output into files.
    enum class Output { Files, ClosedPipes, Terminal, TerminalWithErrors, AnswersFromTerminal };

    explicit CliProcess(const std::vector<std::string>& arguments, Output output = Output::Files);
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    std::int64_t id() const { return child_->id(); }
    // SIGINT; Ctrl+Break on Windows. False when it could not be sent.
    bool interrupt() { return child_->interrupt(); }
#ifndef _WIN32
    bool signal(int number) {
        return child_->signal(number);
    }
#endif
    // Types a line into the terminal standard input reads (Output::AnswersFromTerminal).
    bool answer(const std::string& line);
    // True once standard error holds text; false after the timeout.
    bool waitForError(const std::string& text, std::chrono::milliseconds timeout) const;
    // The exit status, or 128 + the signal that ended it; -1 if it ran past the timeout.
    int wait(std::chrono::seconds timeout = std::chrono::seconds(120));

    // Standard output; with Output::Terminal, the bytes the terminal received until wait().
    std::string out() const;
    std::string err() const;
    nlohmann::json json() const {
        return nlohmann::json::parse(out(), nullptr, false);
    }

  private:
    void readTerminal();

    TemporaryFolder folder_{"kestrova-cli"};
    int terminal_ = -1;
    int input_ = -1;  // the terminal answer() types into
    std::string terminalText_;
    std::unique_ptr<ChildProcess> child_;
};

// Why an interrupt cannot reach kestrova-cli here (nullptr when it can), known before any
// process is started: on Windows Ctrl+Break needs a console shared with the child (made
// here when the test has none).
const char* interruptUnavailable();

// The history file the children write, in a temporary folder of the test binary's own.
std::string testHistoryPath();
// Its records, one JSON value per line (a damaged line is a discarded value).
std::vector<nlohmann::json> testHistory();

// True once the file holds text; false after the timeout.
bool waitForFileText(const std::filesystem::path& path, const std::string& text,
                     std::chrono::milliseconds timeout);

}  // namespace kestrova::testing
