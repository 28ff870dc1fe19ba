#pragma once

// A scripted device on 127.0.0.1: listens on a free port and runs a script on each
// connection it accepts, in a thread of its own. Scripts use blocking helpers and fail the
// test through exceptions-free gtest macros only in the main thread, so they report by
// return values and recorded bytes.
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "PeerSockets.h"

namespace vantrelvisa::test {

inline bool readExact(PeerSocket fd, void* buffer, size_t size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < size) {
        long n = receiveBytes(fd, bytes + done, size - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

inline bool writeAll(PeerSocket fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        long n = sendBytes(fd, bytes + done, size - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

inline bool writeAll(PeerSocket fd, const std::vector<uint8_t>& bytes) {
    return writeAll(fd, bytes.data(), bytes.size());
}

inline bool writeAll(PeerSocket fd, const std::string& text) {
    return writeAll(fd, text.data(), text.size());
}

class LoopbackPeer {
  public:
    using Script = std::function<void(LoopbackPeer& peer)>;

    // Runs `script` in a thread; the script accepts connections with accept().
    explicit LoopbackPeer(Script script) : script_(std::move(script)) {
        listener_ = listenOnLoopback(4, port_);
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
        closeSocket(listener_);
    }

    uint16_t port() const { return port_; }

    // The next connection, or kNoPeerSocket once the test is over.
    PeerSocket accept() {
        while (!stop_ && !waitReadable(listener_, 50)) {
        }
        if (stop_) return kNoPeerSocket;
        PeerSocket fd = acceptConnection(listener_);
        if (fd != kNoPeerSocket) open_.push_back(fd);
        return fd;
    }
    // Closes every accepted connection now, as a device that goes away.
    void closeAll() {
        for (PeerSocket fd : open_) closeSocket(fd);
        open_.clear();
    }
    bool stopping() const { return stop_; }

  private:
    Script script_;
    PeerSocket listener_ = kNoPeerSocket;
    uint16_t port_ = 0;
    std::vector<PeerSocket> open_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace vantrelvisa::test
