#pragma once

// A program run as a child process for a test or a benchmark, on POSIX and on Windows: a
// program and its argument vector (never a shell), standard input from a pipe or the null
// device, standard output and error each to a pipe read here, to a file or discarded, extra
// environment variables. The destructor kills and reaps a child still running; no call
// waits longer than the deadline it is given.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kestrova::testing {

using Clock = std::chrono::steady_clock;

class ChildProcess {
  public:
    // Where one standard stream of the child goes.
    enum class Stream {
        Pipe,     // input: written with write(); output: read here
        Null,     // the null device
        File,     // output: the file named in Options (created or truncated); input (POSIX
                  // only): the file or device named there, read as it is (a terminal, say)
        Inherit,  // this process's own stream (handy to see a child's errors in a test log)
    };
    struct Options {
        Stream input = Stream::Null;
        Stream output = Stream::Pipe;
        Stream error = Stream::Pipe;
        std::filesystem::path inputFile;
        std::filesystem::path outputFile;
        std::filesystem::path errorFile;
        // Set (or replaced) in the child's environment; the rest is inherited.
        std::vector<std::pair<std::string, std::string>> environment;
        // Its own process group: on Windows the only way interrupt() can reach it alone.
        bool ownGroup = false;
    };
    enum class Which { Output, Error };

    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const Options& options);
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // False when the program could not be started; startError() then says why.
    bool started() const;
    const std::string& startError() const { return startError_; }
    // The system's process id (0 when not started).
    std::int64_t id() const;

    // Writes to the child's standard input (a pipe); false when it is closed or gone.
    bool write(std::string_view text);
    bool writeLine(std::string_view line) { return write(std::string(line) + "\n"); }
    void closeInput();
    // Closes this end of the output pipes, as when the reader of a child's output went away.
    void closeOutputs();

    // The next line (without CR LF) of standard output or error; false at the deadline or
    // once the stream has ended with no full line left.
    bool readLine(std::string& line, Clock::time_point deadline, Which which = Which::Output);
    // True once the text read so far from that stream contains `text`.
    bool waitFor(const std::string& text, Clock::time_point deadline, Which which = Which::Output);
    // Everything read from standard output / error so far (wait() reads to the end).
    const std::string& out() const { return out_.text; }
    const std::string& err() const { return err_.text; }

    // Waits for the exit and reads the output pipes meanwhile. The exit status (128 + the
    // signal that ended it on POSIX); -1 when the child still runs after the timeout.
    int wait(std::chrono::milliseconds timeout);
    bool running();
    // User and system CPU seconds of the ended child (0 before it has ended).
    double cpuSeconds() const { return cpuSeconds_; }

    // Asks the child to stop as a user would: SIGINT; on Windows CTRL_BREAK_EVENT, which
    // needs Options::ownGroup. False when it could not be sent.
    bool interrupt();
    // SIGTERM; TerminateProcess (exit status 1) on Windows.
    bool terminate();
    // SIGKILL; TerminateProcess on Windows.
    bool kill();
    // Holds the child still and lets it go on (SIGSTOP/SIGCONT). False on Windows, where
    // suspendUnavailable() says why.
    bool suspend();
    bool resume();
    static const char* suspendUnavailable();
#if !defined(_WIN32)
    // Any other signal (SIGHUP, ...).
    bool signal(int number);
#endif

    struct Native;  // the process and its pipes, per system

  private:
    struct Buffer {
        std::string text;   // everything read so far
        size_t lineAt = 0;  // where the next readLine starts
        bool ended = false;
    };
    // Moves what the output pipes hold into the buffers, waiting at most until `deadline`
    // for something to arrive; the number of bytes read.
    size_t pump(Clock::time_point deadline);
    bool reapNow();  // true once the child has exited (status_ set)
    Buffer& buffer(Which which) {
        return which == Which::Output ? out_ : err_;
    }

    std::unique_ptr<Native> native_;
    std::string startError_;
    Buffer out_;
    Buffer err_;
    int status_ = -1;
    bool exited_ = false;
    double cpuSeconds_ = 0;
};

// A program run to its end: exit status (-1 after the timeout, when it is killed), its
// standard output and error.
struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};
ProgramResult runProgram(const std::string& program, const std::vector<std::string>& arguments,
                         std::chrono::milliseconds timeout, const std::string& input = {},
                         const std::vector<std::pair<std::string, std::string>>& environment = {});

// A new empty folder under the system's temporary folder, removed with all it holds.
class TemporaryFolder {
  public:
    explicit TemporaryFolder(const std::string& prefix = "kestrova-test");
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

// Text with CR LF line ends (a text-mode stream on Windows) as LF lines.
std::string withLfLines(std::string text);

// The whole content of a file ("" when it cannot be read).
std::string fileText(const std::filesystem::path& path);

}  // namespace kestrova::testing
