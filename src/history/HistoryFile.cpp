#include "history/HistoryFile.h"

#ifdef _WIN32
#include <windows.h>

#include <chrono>
#include <thread>

#include "platform/FileOpen.h"
#include "platform/WideText.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

namespace kestrova::history {
namespace {

#ifdef _WIN32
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

// FILE_FLAG_OPEN_REPARSE_POINT opens a link itself (dangling or not), which is then refused
// like every other thing that is not a plain file on disk: the history is never written
// through a link, to a device or to a pipe.
HANDLE openHistoryHandle(const std::string& path, DWORD access, DWORD disposition) {
    return CreateFileW(platform::wideFromUtf8(path).c_str(), access,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

bool isPlainFile(const std::string& path, HANDLE file, std::string& error) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &info) ||
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        error = path + ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                            ? " is a symbolic link, which the history never follows"
                            : " is not a regular file");
        return false;
    }
    return true;
}

bool endsWithLineFeed(HANDLE file) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size) || size.QuadPart == 0) return true;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>((size.QuadPart - 1) & 0xFFFFFFFF);
    at.OffsetHigh = static_cast<DWORD>((size.QuadPart - 1) >> 32);
    char last = '\n';
    DWORD got = 0;
    return ReadFile(file, &last, 1, &got, &at) && got == 1 && last == '\n';
}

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
    // A guard against a holder that hangs, not an expected wait: appenders that poll for the
    // lock are served in no order, and under wine an append without it can overwrite another.
    static constexpr auto kLockWait = std::chrono::seconds(60);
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
bool appendLine(const std::string& path, const std::string& record, std::string& error) {
    const FileHandle file(
        openHistoryHandle(path, FILE_APPEND_DATA | FILE_READ_DATA | SYNCHRONIZE, OPEN_ALWAYS));
    if (file.get() == INVALID_HANDLE_VALUE) {
        error = "cannot open " + path + ": " + systemMessage(GetLastError());
        return false;
    }
    if (!isPlainFile(path, file.get(), error)) return false;
    const AppendTurn turn(file.get());
    // A last line left open gets its line feed first, in the same write.
    const std::string line = endsWithLineFeed(file.get()) ? record : "\n" + record;
    DWORD written = 0;
    const BOOL wrote =
        WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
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

std::FILE* openForReading(const std::string& path, std::string& refusal) {
    {
        const FileHandle file(openHistoryHandle(path, FILE_READ_ATTRIBUTES, OPEN_EXISTING));
        if (file.get() == INVALID_HANDLE_VALUE) return nullptr;
        if (!isPlainFile(path, file.get(), refusal)) return nullptr;
    }
    return platform::openFile(path, "rb");
}
#else
// O_NOFOLLOW: a link at the path (dangling or not) is refused, never written through.
// O_NONBLOCK: a FIFO or a device at the path cannot hold the open (or the write) for ever;
// fstat then refuses anything but a regular file. Read rights to see the last byte.
constexpr int kAppendFlags = O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
constexpr int kCreateMode = 0600;

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// Opens the history with flags, refusing what is not a regular file: false with error set.
bool openRegular(const std::string& path, Descriptor& file, std::string& error) {
    if (file.get() < 0) {
        // ELOOP: the last part of the path is a symbolic link. ENXIO: a FIFO nobody reads.
        if (errno == ELOOP) {
            error = path + " is a symbolic link, which the history never follows";
        } else if (errno == ENXIO || errno == EISDIR) {
            error = path + " is not a regular file";
        } else {
            error = "cannot open " + path + ": " + std::strerror(errno);
        }
        return false;
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        error = "cannot examine " + path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + " is not a regular file";
        return false;
    }
    return true;
}

// True when the file is empty or its last byte is a line feed.
bool endsWithLineFeed(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size == 0) return true;
    char last = '\n';
    return ::pread(fd, &last, 1, info.st_size - 1) == 1 && last == '\n';
}

// One write() on a descriptor opened with O_APPEND: the kernel places it at the end whole.
// A file whose last line was left open (a torn write, a hand edit) gets its line feed in the
// same write, so that the record starts a line of its own and is read whole.
bool appendLine(const std::string& path, const std::string& line, std::string& error) {
    Descriptor file(::open(path.c_str(), kAppendFlags, kCreateMode));
    if (!openRegular(path, file, error)) return false;
    const std::string text = endsWithLineFeed(file.get()) ? line : "\n" + line;
    ssize_t written;
    do {
        written = ::write(file.get(), text.data(), text.size());
    } while (written < 0 && errno == EINTR);
    if (written != static_cast<ssize_t>(text.size())) {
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

std::FILE* openForReading(const std::string& path, std::string& refusal) {
    Descriptor file(::open(path.c_str(), kReadFlags));
    if (file.get() < 0 && errno == ENOENT) return nullptr;
    if (!openRegular(path, file, refusal)) return nullptr;
    std::FILE* stream = ::fdopen(file.get(), "rb");
    if (stream) file.release();
    return stream;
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
    const std::unique_ptr<std::FILE, FileCloser> file(openForReading(path, scan.refusal));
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

}  // namespace kestrova::history
