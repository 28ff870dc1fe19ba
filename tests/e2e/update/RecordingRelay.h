#pragma once

// A recording peer between a client and an instrument on 127.0.0.1 (POSIX only): it listens
// on a free port, connects each connection it accepts to the instrument's port, passes the
// bytes both ways and keeps every byte the client sent, in the order they came. It can hold
// the client's bytes back once a text has come from the client, until released, so that a
// test can act at a known point of a transfer with nothing more reaching the instrument.
#ifndef _WIN32

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kestrova::testing {

class RecordingRelay {
  public:
    explicit RecordingRelay(std::uint16_t instrumentPort) : instrumentPort_(instrumentPort) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        socklen_t length = sizeof address;
        if (listener_ < 0 ||
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~RecordingRelay() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (const Pair& pair : pairs_) {
            ::close(pair.client);
            ::close(pair.instrument);
        }
        if (listener_ >= 0) ::close(listener_);
    }
    RecordingRelay(const RecordingRelay&) = delete;
    RecordingRelay& operator=(const RecordingRelay&) = delete;

    std::uint16_t port() const { return port_; }

    // From the chunk in which `text` first arrives from the client, its bytes wait here.
    void holdAt(const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex_);
        holdAt_ = text;
    }
    // True once the relay holds the client's bytes back; false at the timeout.
    bool waitHeld(std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return held_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        holdAt_.clear();
        held_ = false;
    }
    // Every byte the client sent so far, held ones included.
    std::string received() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

  private:
    struct Pair {
        int client;
        int instrument;
        std::string pending;  // client bytes not yet passed on
        bool clientDone = false;
        bool instrumentDone = false;
    };

    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    static bool sendAll(int fd, const char* data, std::size_t size) {
        while (size > 0) {
            const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
            if (n <= 0) return false;
            data += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    void accept() {
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int instrument = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(instrumentPort_);
        if (instrument < 0 || ::connect(instrument, reinterpret_cast<const sockaddr*>(&address),
                                        sizeof address) != 0) {
            ::close(client);
            if (instrument >= 0) ::close(instrument);
            return;
        }
        pairs_.push_back({client, instrument, {}, false, false});
    }

    // Takes what the client sent; passes it on unless it is held.
    bool fromClient(Pair& pair) {
        char buffer[1 << 16];
        const ssize_t n = ::recv(pair.client, buffer, sizeof buffer, 0);
        if (n <= 0) return false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const std::size_t before = received_.size();
            received_.append(buffer, static_cast<std::size_t>(n));
            // The text may straddle two chunks: look from a little before this one.
            const std::size_t from = before > holdAt_.size() ? before - holdAt_.size() : 0;
            if (!holdAt_.empty() && received_.find(holdAt_, from) != std::string::npos) {
                held_ = true;
                changed_.notify_all();
            }
        }
        pair.pending.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    void run() {
        while (!stop_) {
            bool held = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                held = held_;
            }
            std::vector<pollfd> watch{{listener_, POLLIN, 0}};
            for (Pair& pair : pairs_) {
                if (!held && !pair.pending.empty()) {
                    sendAll(pair.instrument, pair.pending.data(), pair.pending.size());
                    pair.pending.clear();
                }
                // A held client is not read: it waits for the reply to what it sent. A
                // descriptor of -1 is not watched.
                watch.push_back({held || pair.clientDone ? -1 : pair.client, POLLIN, 0});
                watch.push_back({pair.instrumentDone ? -1 : pair.instrument, POLLIN, 0});
            }
            if (::poll(watch.data(), watch.size(), 20) <= 0) continue;
            const std::size_t watched = (watch.size() - 1) / 2;
            for (std::size_t k = 0; k < watched; ++k) {
                Pair& pair = pairs_[k];
                if (watch[1 + 2 * k].revents != 0 && !fromClient(pair)) {
                    pair.clientDone = true;
                    ::shutdown(pair.instrument, SHUT_WR);
                }
                if (watch[2 + 2 * k].revents != 0) {
                    char buffer[1 << 16];
                    const ssize_t n = ::recv(pair.instrument, buffer, sizeof buffer, 0);
                    if (n > 0) {
                        sendAll(pair.client, buffer, static_cast<std::size_t>(n));
                    } else {
                        pair.instrumentDone = true;
                        ::shutdown(pair.client, SHUT_WR);
                    }
                }
            }
            if (watch[0].revents & POLLIN) accept();
        }
    }

    std::uint16_t instrumentPort_;
    std::uint16_t port_ = 0;
    int listener_ = -1;
    std::vector<Pair> pairs_;  // the relay thread's own
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::string holdAt_;
    bool held_ = false;
    std::string received_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

}  // namespace kestrova::testing

#endif
