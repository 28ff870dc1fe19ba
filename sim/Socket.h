#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "sim/Net.h"

namespace kestrova::sim {

// Owns one socket (or, on Linux, any file descriptor) and closes it.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(SocketHandle fd) : fd_(fd) {}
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

    SocketHandle get() const { return fd_; }
    bool valid() const { return fd_ != kNoSocket; }
    SocketHandle release() {
        const SocketHandle fd = fd_;
        fd_ = kNoSocket;
        return fd;
    }
    void reset(SocketHandle fd = kNoSocket);

  private:
    SocketHandle fd_ = kNoSocket;
};

// A listening TCP socket (or a bound UDP socket) on address:port; port 0 picks a free port.
// Returns an invalid descriptor and sets error on failure.
FileDescriptor listenTcp(const std::string& address, uint16_t port, std::string& error);
FileDescriptor bindUdp(const std::string& address, uint16_t port, std::string& error);
uint16_t localPort(SocketHandle fd);

void setNoDelay(SocketHandle fd);

// Blocking helpers for connection threads. sendAll is false when the peer is gone;
// receiveSome returns 0 at end of stream and -1 on error.
bool sendAll(SocketHandle fd, std::span<const uint8_t> bytes);
bool sendAll(SocketHandle fd, std::string_view text);
long receiveSome(SocketHandle fd, uint8_t* buffer, std::size_t size);
// Waits up to milliseconds for the socket to become readable (or closed); true if it did.
bool waitReadable(SocketHandle fd, int milliseconds);

}  // namespace kestrova::sim
