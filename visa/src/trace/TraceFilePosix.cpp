#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "trace/TraceFile.h"

namespace vantrelvisa::trace {
namespace {

// O_NOFOLLOW: a link at the path is refused. O_NONBLOCK: a FIFO or device there cannot hold
// the open for ever; fstat then refuses anything but a regular file.
constexpr int kAppendFlags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
constexpr mode_t kCreateMode = 0644;

}  // namespace

TraceFile::~TraceFile() {
    close();
}

bool TraceFile::open(const std::string& path, std::string& error) {
    close();
    const int fd = ::open(path.c_str(), kAppendFlags, kCreateMode);
    if (fd < 0) {
        if (errno == ELOOP) {
            error = path + " is a symbolic link, which the trace never follows";
        } else if (errno == ENXIO || errno == EISDIR) {
            error = path + " is not a regular file";
        } else {
            error = "cannot open " + path + ": " + std::strerror(errno);
        }
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        error = path + " is not a regular file";
        return false;
    }
    fd_ = fd;
    return true;
}

bool TraceFile::isOpen() const {
    return fd_ >= 0;
}

void TraceFile::append(const std::string& line) {
    if (fd_ < 0) return;
    // A regular file takes the whole line in one write; a short write (a full disk) loses the
    // rest of that line only, never a VISA call.
    ssize_t written;
    do {
        written = ::write(fd_, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
}

void TraceFile::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

}  // namespace vantrelvisa::trace
