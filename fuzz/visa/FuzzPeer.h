#pragma once

// Puts fuzz bytes on one end of a socket pair, as if a device had sent them and stopped
// sending, and hands the other end to the code under test.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "lan/TcpStream.h"

namespace vantrelvisa::fuzz {

class PeerBytes {
  public:
    PeerBytes(const uint8_t* data, size_t size) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) return;
        int buffer = 1 << 20;
        ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
        ::setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &buffer, sizeof buffer);
        size_t done = 0;
        while (done < size) {
            ssize_t n = ::write(pair[1], data + done, size - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // No more bytes will come; the peer stays open so that the client's writes land.
        ::shutdown(pair[1], SHUT_WR);
        client_ = pair[0];
        peer_ = pair[1];
    }
    ~PeerBytes() {
        if (peer_ >= 0) ::close(peer_);
    }
    PeerBytes(const PeerBytes&) = delete;
    PeerBytes& operator=(const PeerBytes&) = delete;

    bool ok() const { return client_ >= 0; }
    // The client's end, owned by the stream from then on.
    TcpStream takeClient() {
        int fd = client_;
        client_ = -1;
        return TcpStream::adopt(fd);
    }

  private:
    int client_ = -1;
    int peer_ = -1;
};

}  // namespace vantrelvisa::fuzz
