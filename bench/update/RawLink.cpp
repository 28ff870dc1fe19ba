// The baseline's connection on plain loopback sockets: the raw SCPI socket (bytes out, a
// reply up to its line feed in) and HiSLIP (both channels opened, one DataEnd message out,
// Data/DataEnd messages in), framed here by hand so that none of our libraries is involved.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "BaselineClient.h"

namespace kestrova::bench {
namespace {

// TCP_NODELAY keeps short queries from being held back by Nagle's algorithm. A failure to set it
// is ignored.
int connectLoopback(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Both buffers in as few system calls as the kernel allows.
bool sendBoth(int fd, std::span<const unsigned char> first, std::span<const unsigned char> second) {
    // Empty spans still get an iovec; an empty first part is skipped by starting `at` at 1.
    iovec parts[2] = {{const_cast<unsigned char*>(first.data()), first.size()},
                      {const_cast<unsigned char*>(second.data()), second.size()}};
    int at = first.empty() ? 1 : 0;
    while (at < 2) {
        msghdr message{};
        message.msg_iov = parts + at;
        message.msg_iovlen = static_cast<std::size_t>(2 - at);
        // MSG_NOSIGNAL makes a closed peer give an error return instead of raising SIGPIPE.
        const ssize_t n = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (n <= 0) return false;
        auto done = static_cast<std::size_t>(n);
        while (at < 2 && done >= parts[at].iov_len) done -= parts[at++].iov_len;
        if (at < 2) {
            parts[at].iov_base = static_cast<unsigned char*>(parts[at].iov_base) + done;
            parts[at].iov_len -= done;
        }
    }
    return true;
}

// Loops until every byte has arrived. A peer that closes (recv returns 0) or an error gives false,
// with the buffer partly filled.
bool receiveExact(int fd, void* buffer, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        const ssize_t n = ::recv(fd, bytes, size, 0);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

class SocketLink final : public Link {
  public:
    explicit SocketLink(unsigned short port) : port_(port) {}
    ~SocketLink() override { close(); }
    bool open() override {
        close();
        fd_ = connectLoopback(port_);
        // Bytes left over from the previous connection are dropped so they cannot be taken as a
        // reply.
        pending_.clear();
        return fd_ >= 0;
    }
    void close() override {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool write(std::span<const unsigned char> bytes) override { return sendBoth(fd_, {}, bytes); }
    // A reply ends at its first line feed. Any bytes past it stay in pending_ for the next read.
    // The read gives up after 4096 recv calls without finding a line feed.
    bool read(std::string& reply) override {
        for (int reads = 0; reads < 4096; ++reads) {
            const auto lf = pending_.find('\n');
            if (lf != std::string::npos) {
                reply = pending_.substr(0, lf + 1);
                pending_.erase(0, lf + 1);
                return true;
            }
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            pending_.append(buffer, static_cast<std::size_t>(n));
        }
        return false;
    }

  private:
    unsigned short port_;
    int fd_ = -1;
    std::string pending_;
};

// HiSLIP message header: "HS", type, control code, 32-bit parameter, 64-bit payload length,
// all big-endian.
constexpr std::size_t kHeader = 16;
// These are the message type codes this client sends or accepts.
enum : unsigned char {
    kInitialize = 0,
    kData = 6,
    kDataEnd = 7,
    kAsyncMaximumMessageSize = 15,
    kAsyncInitialize = 17,
};
constexpr std::uint32_t kFirstMessageId = 0xFFFFFF00;

std::array<unsigned char, kHeader> header(unsigned char type, std::uint32_t parameter,
                                          std::uint64_t length) {
    // The control code (byte 3) is always 0. A parameter of 0x12345678 is written as bytes 12 34
    // 56 78 at offsets 4 to 7, and the length fills offsets 8 to 15.
    std::array<unsigned char, kHeader> h{'H', 'S', type, 0};
    for (int i = 0; i < 4; ++i) h[4 + i] = static_cast<unsigned char>(parameter >> (24 - 8 * i));
    for (int i = 0; i < 8; ++i) h[8 + i] = static_cast<unsigned char>(length >> (56 - 8 * i));
    return h;
}

struct Message {
    unsigned char type = 0;
    std::uint32_t parameter = 0;
    std::string payload;
};

bool receiveMessage(int fd, Message& message) {
    unsigned char h[kHeader];
    if (!receiveExact(fd, h, sizeof h) || h[0] != 'H' || h[1] != 'S') return false;
    message.type = h[2];
    message.parameter = 0;
    for (int i = 0; i < 4; ++i) message.parameter = (message.parameter << 8) | h[4 + i];
    std::uint64_t length = 0;
    for (int i = 0; i < 8; ++i) length = (length << 8) | h[8 + i];
    // Payloads over 1 MiB are refused, which is the maximum this client announces in open().
    if (length > (1u << 20)) return false;
    message.payload.resize(length);
    return receiveExact(fd, message.payload.data(), length);
}

class HislipLink final : public Link {
  public:
    explicit HislipLink(unsigned short port) : port_(port) {}
    ~HislipLink() override { close(); }
    bool open() override {
        close();
        sync_ = connectLoopback(port_);
        if (sync_ < 0) return false;
        const std::string name = "hislip0";
        // The parameter has 0x0100 in its upper 16 bits and 'R', 'B' in its lower 16. The payload
        // is the sub-address "hislip0".
        const auto init = header(kInitialize, (0x0100u << 16) | ('R' << 8) | 'B', name.size());
        Message reply;
        if (!sendBoth(sync_, init, asBytes(name)) || !receiveMessage(sync_, reply)) return false;
        async_ = connectLoopback(port_);
        if (async_ < 0) return false;
        // The low 16 bits of the sync reply's parameter are passed on to the asynchronous
        // channel's initialize message.
        if (!sendBoth(async_, header(kAsyncInitialize, reply.parameter & 0xFFFF, 0), {}) ||
            !receiveMessage(async_, reply)) {
            return false;
        }
        // The 1 MiB this client accepts, as an 8-byte big-endian payload.
        std::array<unsigned char, 8> size{};
        for (int i = 0; i < 8; ++i)
            size[i] = static_cast<unsigned char>((1ull << 20) >> (56 - 8 * i));
        if (!sendBoth(async_, header(kAsyncMaximumMessageSize, 0, size.size()), size) ||
            !receiveMessage(async_, reply) || reply.payload.size() != 8) {
            return false;
        }
        std::uint64_t serverMax = 0;
        for (unsigned char c : reply.payload) serverMax = (serverMax << 8) | c;
        if (serverMax <= kHeader) return false;
        // The server's maximum counts the 16-byte header, so what remains is the most payload one
        // message can carry.
        maxPayload_ = serverMax - kHeader;
        // Message ids restart at each open, so a reopened session begins again from
        // kFirstMessageId.
        messageId_ = kFirstMessageId;
        return true;
    }
    void close() override {
        if (sync_ >= 0) ::close(sync_);
        if (async_ >= 0) ::close(async_);
        sync_ = async_ = -1;
    }
    bool write(std::span<const unsigned char> bytes) override {
        // The bytes are split into pieces of maxPayload_, sent as Data with DataEnd on the last,
        // and each message id goes up by 2 (FFFFFF00, FFFFFF02, ...). Empty input sends nothing
        // and returns true.
        for (std::size_t at = 0; at < bytes.size(); at += maxPayload_) {
            const std::size_t piece = std::min<std::size_t>(maxPayload_, bytes.size() - at);
            const bool last = at + piece == bytes.size();
            if (!sendBoth(sync_, header(last ? kDataEnd : kData, messageId_, piece),
                          bytes.subspan(at, piece))) {
                return false;
            }
            messageId_ += 2;
        }
        return true;
    }
    bool read(std::string& reply) override {
        reply.clear();
        Message message;
        for (int messages = 0; messages < 4096; ++messages) {
            if (!receiveMessage(sync_, message)) return false;
            // Any message other than Data or DataEnd ends the read with failure. Payloads are
            // concatenated until DataEnd, over at most 4096 messages.
            if (message.type != kData && message.type != kDataEnd) return false;
            reply += message.payload;
            if (message.type == kDataEnd) return true;
        }
        return false;
    }

  private:
    static std::span<const unsigned char> asBytes(const std::string& text) {
        return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
    }
    unsigned short port_;
    int sync_ = -1;
    int async_ = -1;
    std::uint64_t maxPayload_ = 0;
    std::uint32_t messageId_ = kFirstMessageId;
};

}  // namespace

std::unique_ptr<Link> rawLink(const std::string& transport, unsigned short port) {
    // Any transport other than "hislip" gets the raw socket link.
    if (transport == "hislip") return std::make_unique<HislipLink>(port);
    return std::make_unique<SocketLink>(port);
}

}  // namespace kestrova::bench
