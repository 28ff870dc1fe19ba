#pragma once

// A scripted device on 127.0.0.1: listens on a free port and runs a script on each
// connection it accepts, in a thread of its own. Scripts use blocking helpers and fail the
// test through exceptions-free gtest macros only in the main thread, so they report by
// return values and recorded bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace vantrelvisa::test {

inline bool readExact(int fd, void* buffer, size_t size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::recv(fd, bytes + done, size - done, 0);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

inline bool writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::send(fd, bytes + done, size - done, MSG_NOSIGNAL);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

inline bool writeAll(int fd, const std::vector<uint8_t>& bytes) {
    return writeAll(fd, bytes.data(), bytes.size());
}

inline bool writeAll(int fd, const std::string& text) {
    return writeAll(fd, text.data(), text.size());
}

class LoopbackPeer {
  public:
    using Script = std::function<void(LoopbackPeer& peer)>;

    // Runs `script` in a thread; the script accepts connections with accept().
    explicit LoopbackPeer(Script script) : script_(std::move(script)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 4);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            script_(*this);
            // Hold the connections until the test is done with them.
            while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            closeAll();
        });
    }
    ~LoopbackPeer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }

    uint16_t port() const { return port_; }

    // The next connection, or -1 once the test is over.
    int accept() {
        pollfd entry{listener_, POLLIN, 0};
        while (!stop_ && ::poll(&entry, 1, 50) == 0) {
        }
        if (stop_) return -1;
        int fd = ::accept(listener_, nullptr, nullptr);
        if (fd >= 0) open_.push_back(fd);
        return fd;
    }
    // Closes every accepted connection now, as a device that goes away.
    void closeAll() {
        for (int fd : open_) ::close(fd);
        open_.clear();
    }
    bool stopping() const { return stop_; }

  private:
    Script script_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::vector<int> open_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vantrelvisa::test
