#include "cli/HistoryFile.h"

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace kestrova::cli {
namespace {

#ifdef _WIN32
// Not inherited by child processes, and bytes as they are (no CR LF translation).
constexpr int kAppendFlags = _O_WRONLY | _O_APPEND | _O_CREAT | _O_BINARY | _O_NOINHERIT;
constexpr int kCreateMode = _S_IREAD | _S_IWRITE;
constexpr const char* kReadMode = "rb";
int syncToDisk(int fd) {
    return _commit(fd);
}
#else
constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
constexpr int kCreateMode = 0600;
constexpr const char* kReadMode = "rbe";
int syncToDisk(int fd) {
    return ::fsync(fd);
}
#endif

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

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
    if (syncToDisk(file.get()) != 0) {
        error = "cannot sync " + path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

HistoryScan scanHistory(const std::string& path,
                        const std::function<void(const nlohmann::json&)>& visit) {
    HistoryScan scan;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), kReadMode));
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
