/*
 * Test helpers for running child programs. ChildProcess keeps each output stream in a Buffer whose
 * text grows as pump reads the pipes, up to a deadline. readLine and waitFor consume or search
 * that text and call pump only when what they need is not there yet. wait reaps the child and then
 * drains the pipes. runProgram wraps this in a single call with a timeout; TemporaryFolder creates
 * a uniquely named folder that it removes on destruction.
 */
#include "platform/ChildProcess.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

namespace kestrova::testing {

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments)
    : ChildProcess(program, arguments, Options{}) {}

bool ChildProcess::readLine(std::string& line, Clock::time_point deadline, Which which) {
    line.clear();
    Buffer& from = buffer(which);
    for (;;) {
        // lineAt marks the start of the unread text; everything before it has already been
        // returned.
        const size_t end = from.text.find('\n', from.lineAt);
        // A last line without an LF is returned only after the stream has ended, so a line that is
        // still being written is not cut short.
        if (end != std::string::npos || (from.ended && from.lineAt < from.text.size())) {
            const size_t stop = end == std::string::npos ? from.text.size() : end;
            line = from.text.substr(from.lineAt, stop - from.lineAt);
            // At the end of an unterminated line, lineAt moves to the end of the text, so the next
            // call finds nothing left and returns false.
            from.lineAt = end == std::string::npos ? stop : end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return true;
        }
        // On false, line is left empty.
        if (from.ended || Clock::now() >= deadline) return false;
        pump(deadline);
    }
}

bool ChildProcess::waitFor(const std::string& text, Clock::time_point deadline, Which which) {
    Buffer& from = buffer(which);
    for (;;) {
        // The search covers all text received so far, including lines readLine has already
        // consumed, so output seen before this call also counts.
        if (from.text.find(text) != std::string::npos) return true;
        if (from.ended || Clock::now() >= deadline) return false;
        pump(deadline);
    }
}

int ChildProcess::wait(std::chrono::milliseconds timeout) {
    if (!started()) return -1;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (reapNow()) {
            // What the child wrote before it ended is in the pipes now; a grandchild that
            // still holds them open is not waited for.
            for (int round = 0; round < 1000 && pump(Clock::now()) > 0; ++round) {
            }
            return status_;
        }
        const auto now = Clock::now();
        if (now >= deadline) return -1;
        // Pumping in slices of at most 5 ms reads the pipes while the child runs and still checks
        // often whether it has ended.
        pump(std::min(deadline, now + std::chrono::milliseconds(5)));
    }
}

bool ChildProcess::running() {
    return started() && !reapNow();
}

ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout, const std::string& input,
                         const std::vector<std::pair<std::string, std::string>>& environment) {
    ChildProcess::Options options;
    // An empty input gives the child a null input stream instead of a pipe.
    options.input = input.empty() ? ChildProcess::Stream::Null : ChildProcess::Stream::Pipe;
    options.environment = environment;
    ChildProcess child(program, arguments, options);
    ProgramResult result;
    if (!child.started()) {
        result.err = child.startError();
        return result;
    }
    if (!input.empty()) {
        child.write(input);
        child.closeInput();
    }
    result.status = child.wait(timeout);
    // The child did not end in time, so it is killed and given up to 5 s to be reaped; the result
    // still reports -1.
    if (result.status == -1) {
        child.kill();
        child.wait(std::chrono::seconds(5));
        result.status = -1;
    }
    result.out = child.out();
    result.err = child.err();
    return result;
}

TemporaryFolder::TemporaryFolder(const std::string& prefix) {
    std::error_code error;
    // On failure this error-code overload returns an empty path, and the candidates then fall
    // under the current folder.
    const auto base = std::filesystem::temp_directory_path(error);
    std::random_device seed;
    std::mt19937_64 random(seed());
    // If all 100 random names fail, path_ stays empty and the destructor removes nothing.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ostringstream name;
        name << prefix << '-' << std::hex << random();
        auto candidate = base / name.str();
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
}

TemporaryFolder::~TemporaryFolder() {
    if (path_.empty()) return;
    std::error_code error;
    // The error_code overload reports failure in error instead of throwing, so destruction always
    // completes.
    std::filesystem::remove_all(path_, error);
}

std::string withLfLines(std::string text) {
    size_t kept = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            text[kept++] = text[i];
    text.resize(kept);
    return text;
}

std::string fileText(const std::filesystem::path& path) {
    // Binary mode keeps every byte, CR included, on every platform.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

}  // namespace kestrova::testing
