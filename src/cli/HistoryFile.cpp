#include "cli/HistoryFile.h"

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/WideText.h"
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/FileOpen.h"

namespace kestrova::cli {
namespace {

#ifdef _WIN32
constexpr const char* kReadMode = "rb";

std::string systemMessage(DWORD code) {
    return std::system_category().message(static_cast<int>(code));
}

class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return handle_; }

  private:
    HANDLE handle_;
};

// Holds an exclusive lock on a range far past any real end of the file: kestrova processes
// that append take it in turn. Waits at most kLockWait; a process that holds the lock for
// longer does not stop the record (on Windows an append-only handle still writes at the end).
class AppendTurn {
  public:
    explicit AppendTurn(HANDLE file) : file_(file) {
        const auto deadline = std::chrono::steady_clock::now() + kLockWait;
        while (!(held_ = lock()) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    ~AppendTurn() {
        if (!held_) return;
        OVERLAPPED range{};
        range.OffsetHigh = kRangeHigh;
        UnlockFileEx(file_, 0, 1, 0, &range);
    }
    AppendTurn(const AppendTurn&) = delete;
    AppendTurn& operator=(const AppendTurn&) = delete;

  private:
    static constexpr DWORD kRangeHigh = 0x7FFFFFFF;
    static constexpr auto kLockWait = std::chrono::seconds(2);
    bool lock() {
        OVERLAPPED range{};
        range.OffsetHigh = kRangeHigh;
        return LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                          &range) != 0;
    }
    HANDLE file_;
    bool held_ = false;
};

// Append rights without write rights: every WriteFile lands at the end of the file (read
// rights only so that the file can be locked). Taken in turn with the other kestrova
// processes as well: wine places an append at the end it saw before writing, so two
// appenders can still overwrite each other there. Not inherited by children.
bool appendLine(const std::string& path, const std::string& line, std::string& error) {
    const FileHandle file(CreateFileW(platform::wideFromUtf8(path).c_str(),
                                      FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        error = "cannot open " + path + ": " + systemMessage(GetLastError());
        return false;
    }
    const AppendTurn turn(file.get());
    DWORD written = 0;
    const BOOL wrote = WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()),
                                 &written, nullptr);
    if (!wrote || written != line.size()) {
        error = "cannot write " + path + ": " +
                (!wrote ? systemMessage(GetLastError()) : "the disk took only part of the record");
        // End a torn line here, so that the next record starts a line of its own.
        DWORD ended = 0;
        if (written > 0 && !WriteFile(file.get(), "\n", 1, &ended, nullptr))
            error += " (line left open)";
        return false;
    }
    if (!FlushFileBuffers(file.get())) {
        error = "cannot sync " + path + ": " + systemMessage(GetLastError());
        return false;
    }
    return true;
}
#else
constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
constexpr int kCreateMode = 0600;
constexpr const char* kReadMode = "rbe";

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

// One write() on a descriptor opened with O_APPEND: the kernel places it at the end whole.
bool appendLine(const std::string& path, const std::string& line, std::string& error) {
    const Descriptor file(::open(path.c_str(), kAppendFlags, kCreateMode));
    if (file.get() < 0) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    ssize_t written;
    do {
        written = ::write(file.get(), line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written != static_cast<ssize_t>(line.size())) {
        error = "cannot write " + path + ": " +
                (written < 0 ? std::strerror(errno) : "the disk took only part of the record");
        // End a torn line here, so that the next record starts a line of its own.
        if (written > 0 && ::write(file.get(), "\n", 1) < 0) error += " (line left open)";
        return false;
    }
    if (::fsync(file.get()) != 0) {
        error = "cannot sync " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}
#endif

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

void visitLine(const std::string& line, bool tooLong, HistoryScan& scan,
               const std::function<void(const nlohmann::json&)>& visit) {
    if (line.empty() && !tooLong) return;
    const nlohmann::json record =
        tooLong ? nlohmann::json() : nlohmann::json::parse(line, nullptr, false);
    if (!record.is_object()) {
        ++scan.damagedLines;
        return;
    }
    ++scan.records;
    visit(record);
}

}  // namespace

bool appendHistoryRecord(const std::string& path, const nlohmann::json& record,
                         std::string& error) {
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty() && !std::filesystem::exists(folder, ec)) {
        std::filesystem::create_directories(folder, ec);
        if (ec) {
            error = "cannot create " + folder.string() + ": " + ec.message();
            return false;
        }
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
    }
    const std::string line =
        record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    return appendLine(path, line, error);
}

HistoryScan scanHistory(const std::string& path,
                        const std::function<void(const nlohmann::json&)>& visit) {
    HistoryScan scan;
    const std::unique_ptr<std::FILE, FileCloser> file(platform::openFile(path, kReadMode));
    if (!file) return scan;
    scan.opened = true;
    std::string line;
    bool tooLong = false;
    char buffer[64 * 1024];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        const char* at = buffer;
        const char* end = buffer + got;
        while (at < end) {
            const char* newline = static_cast<const char*>(std::memchr(at, '\n', end - at));
            const char* pieceEnd = newline ? newline : end;
            if (!tooLong) {
                line.append(at, pieceEnd);
                if (line.size() > kLongestHistoryLine) {
                    tooLong = true;
                    line.clear();
                }
            }
            at = pieceEnd;
            if (newline) {
                visitLine(line, tooLong, scan, visit);
                line.clear();
                tooLong = false;
                ++at;
            }
        }
    }
    visitLine(line, tooLong, scan, visit);
    return scan;
}

}  // namespace kestrova::cli
