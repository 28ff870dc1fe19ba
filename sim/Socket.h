#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kestrova::sim {

// Owns one file descriptor and closes it.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { reset(); }
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = other.release();
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

  private:
    int fd_ = -1;
};

// A listening TCP socket (or a bound UDP socket) on address:port; port 0 picks a free port.
// Returns an invalid descriptor and sets error on failure.
FileDescriptor listenTcp(const std::string& address, uint16_t port, std::string& error);
FileDescriptor bindUdp(const std::string& address, uint16_t port, std::string& error);
uint16_t localPort(int fd);

void setNoDelay(int fd);

// Blocking helpers for connection threads. sendAll is false when the peer is gone;
// receiveSome returns 0 at end of stream and -1 on error.
bool sendAll(int fd, std::span<const uint8_t> bytes);
bool sendAll(int fd, std::string_view text);
long receiveSome(int fd, uint8_t* buffer, std::size_t size);
// Waits up to milliseconds for the socket to become readable (or closed); true if it did.
bool waitReadable(int fd, int milliseconds);

}  // namespace kestrova::sim
