/*
 * Runs the simulator as a child process with piped input and output and inherited standard error,
 * and reads "ready " lines from its output until one has come for each expected listener or the
 * deadline passes. The text after "ready " is kept as a resource string, and `resource`, `port`
 * and `lanAddress` only search those strings. `control` writes a line and waits for one answer
 * line on the same output pipe that carried the ready lines. `stop` ends the child at most once
 * and remembers its status; the destructor calls it only when no earlier `stop` has run.
 */
#include "support/SimulatorProcess.h"

#include <cstdio>
#include <cstdlib>

namespace kestrova::testing {
namespace {

std::string chosenProgram(const std::string& program) {
    // A variable that is set but empty counts as unset, so the given program runs.
    const char* override = std::getenv("KESTROVA_SIM_PATH");
    return override && *override ? std::string(override) : program;
}

ChildProcess::Options simulatorStreams() {
    ChildProcess::Options options;
    // Input is a pipe so control lines and "quit" can be written; output is a pipe so ready lines
    // and answers can be read.
    options.input = ChildProcess::Stream::Pipe;
    options.output = ChildProcess::Stream::Pipe;
    options.error = ChildProcess::Stream::Inherit;  // its complaints show in the test's log
    return options;
}

}  // namespace

SimulatorProcess::SimulatorProcess(const std::string& program,
                                   const std::vector<std::string>& options, size_t listeners,
                                   std::chrono::milliseconds readyTimeout)
    : child_(chosenProgram(program), options, simulatorStreams()) {
    // One deadline covers the whole wait, not each line, so a simulator that prints other lines
    // slowly cannot stretch the wait past readyTimeout.
    const auto deadline = Clock::now() + readyTimeout;
    std::string line;
    // Lines without the "ready " prefix are skipped, and substr(6) drops exactly that prefix. With
    // listeners 2 and output "starting", "ready A", "ready B", resources becomes {A, B} and the
    // loop stops without reading further.
    while (resources_.size() < listeners && child_.readLine(line, deadline))
        if (line.rfind("ready ", 0) == 0) resources_.push_back(line.substr(6));
    // With listeners 0 the loop never runs and resources stays empty, so `!resources_.empty()`
    // makes a count of 0 never ready.
    ready_ = child_.started() && !resources_.empty() && resources_.size() >= listeners;
    if (!ready_) reportNotReady(readyTimeout);
}

void SimulatorProcess::reportNotReady(std::chrono::milliseconds readyTimeout) {
    // Every test that needs the simulator fails on its own words ("did not get ready"); this
    // says why, so that a failure seen once in a loaded run can be told apart afterwards.
    std::string why;
    if (!child_.started()) {
        why = "it did not start: " + child_.startError();
    } else if (child_.running()) {
        const std::string waited = std::to_string(readyTimeout.count()) + " ms";
        why = "it still runs, without a ready line for every listener in " + waited;
    } else {
        // The child has already ended, so this wait only collects its exit status for the message.
        why = "it ended with status " + std::to_string(child_.wait(std::chrono::seconds(5))) +
              " before it was ready";
    }
    std::fprintf(stderr, "SimulatorProcess: the simulator is not ready: %s; its output: \"%s\"\n",
                 why.c_str(), child_.out().c_str());
}

SimulatorProcess::~SimulatorProcess() {
    // A child stopped explicitly is not signalled again, and a child that never started is left
    // alone.
    if (child_.started() && !stopped_) stop(std::chrono::seconds(5));
}

std::string SimulatorProcess::resource(const std::string& part) const {
    // The result is the first match in the order the lines were printed. An empty `part` matches
    // the first resource, because find("") returns 0.
    for (const auto& r : resources_)
        if (r.find(part) != std::string::npos) return r;
    return {};
}

int SimulatorProcess::port(const std::string& marker) const {
    const std::string r = resource(marker);
    if (r.empty()) return -1;
    // "TCPIP0::127.0.0.1::hislip0,4880::INSTR", "TCPIP0::127.0.0.1::5025::SOCKET",
    // "TCPIP0::127.0.0.1,1024::inst0::INSTR": the digits after the last ',' or after a "::"
    // that are followed by "::".
    for (size_t at = r.size(); at-- > 0;) {
        if (r[at] != ',' && r[at] != ':') continue;
        size_t end = at + 1;
        while (end < r.size() && r[end] >= '0' && r[end] <= '9') ++end;
        if (end > at + 1 && (end == r.size() || r[end] == ':'))
            return std::atoi(r.substr(at + 1, end - at - 1).c_str());
    }
    return -1;
}

std::string SimulatorProcess::lanAddress() const {
    std::string r = resource();
    const std::string prefix = "TCPIP0::";
    const std::string suffix = "::INSTR";
    // Without the prefix, or when the string is shorter than prefix plus suffix, the resource
    // comes back whole, which is "" before ready. Only the prefix is compared; the last seven
    // characters are dropped as the suffix.
    if (r.rfind(prefix, 0) != 0 || r.size() < prefix.size() + suffix.size()) return r;
    return r.substr(prefix.size(), r.size() - prefix.size() - suffix.size());
}

std::string SimulatorProcess::control(const std::string& line, std::chrono::milliseconds timeout) {
    std::string answer;
    // A failed write returns "" at once, without waiting for an answer.
    if (!child_.writeLine(line)) return answer;
    // The deadline is taken after the write, so the timeout counts from when the line was sent.
    child_.readLine(answer, Clock::now() + timeout);
    return answer;
}

int SimulatorProcess::stop(std::chrono::milliseconds timeout) {
    // A second call returns the saved status and sends nothing more.
    if (stopped_) return status_;
    stopped_ = true;
    // A child that never started reports -1 and is not waited for.
    if (!child_.started()) return status_ = -1;
#if defined(_WIN32)
    // No signals on Windows: the simulator reads "quit" on its control input.
    child_.writeLine("quit");
#else
    child_.terminate();
#endif
    status_ = child_.wait(timeout);
    // A -1 from wait counts as still running: the child is killed and waited for once more, but
    // the status returned stays -1.
    if (status_ == -1) {
        child_.kill();
        child_.wait(std::chrono::seconds(5));
    }
    return status_;
}

}  // namespace kestrova::testing
