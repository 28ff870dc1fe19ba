#pragma once

// Both ends of one TCP connection over the loopback, the server's and the client's, for tests
// that need a real connection whose client side can go away (a socket pair on any system).
#include "sim/Net.h"

namespace kestrova::sim::testing {

class LoopbackPair {
  public:
    LoopbackPair() {
        if (!startSockets()) return;
        const SocketHandle listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* generic = reinterpret_cast<sockaddr*>(&address);
        if (listener != kNoSocket && ::bind(listener, generic, sizeof address) == 0 &&
            ::listen(listener, 1) == 0 && ::getsockname(listener, generic, &length) == 0) {
            client_ = ::socket(AF_INET, SOCK_STREAM, 0);
            if (client_ != kNoSocket && ::connect(client_, generic, sizeof address) == 0)
                server_ = acceptSocket(listener);
        }
        if (listener != kNoSocket) closeSocket(listener);
    }
    ~LoopbackPair() {
        if (server_ != kNoSocket) closeSocket(server_);
        clientGoes();
    }
    LoopbackPair(const LoopbackPair&) = delete;
    LoopbackPair& operator=(const LoopbackPair&) = delete;

    bool ready() const { return server_ != kNoSocket && client_ != kNoSocket; }
    SocketHandle server() const { return server_; }
    // Closes the client's end.
    void clientGoes() {
        if (client_ != kNoSocket) closeSocket(client_);
        client_ = kNoSocket;
    }

  private:
    SocketHandle server_ = kNoSocket;
    SocketHandle client_ = kNoSocket;
};

}  // namespace kestrova::sim::testing
