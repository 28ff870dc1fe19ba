/*
 * Three minimal blocking-socket clients, one each for raw SOCKET, HiSLIP and VXI-11, each offering
 * ok() and exchange(message) so one templated measurement can drive them the same way as the
 * library client. Under them, free helpers open a loopback TCP connection with Nagle off, loop
 * send and recv until every byte has moved, and push a header and its payload through one sendmsg.
 * The HiSLIP and VXI-11 constructors run their transport's handshake and set ok only once it
 * completes. exchange sends the whole message and then reads until that transport's end of reply.
 * Each client closes the descriptors it opened.
 */
#pragma once

// The baselines: minimal clients on plain blocking sockets that put the same bytes on the
// wire as libvantrelvisa does for each transport, with nothing else around them. Framing
// comes from kestrova_proto; error handling is the least that keeps a run honest.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "proto/Hislip.h"
#include "proto/OncRpc.h"
#include "proto/RpcRecord.h"
#include "proto/Vxi11.h"

namespace vantrelvisa::bench {

inline int connectLoopback(uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // TCP_NODELAY turns off Nagle's algorithm, so a short query goes out at once rather than
    // waiting for the previous segment's acknowledgement, which would otherwise dominate the
    // round-trip timings.
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // On failure the descriptor is closed and -1 returned; callers treat any negative value as not
    // connected.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send may take only part of the buffer, so this loops until the count reaches zero; an error or a
// zero-byte send returns false.
inline bool sendAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (size > 0) {
        ssize_t n = ::send(fd, bytes, size, 0);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Several buffers in one system call where the kernel takes them whole.
inline bool sendGathered(int fd, std::initializer_list<std::span<const uint8_t>> parts) {
    // Empty spans are dropped so they take no iovec slot; the VXI-11 padding span, for example, is
    // empty whenever the data is already a multiple of four bytes.
    std::vector<iovec> vectors;
    for (auto part : parts)
        if (!part.empty()) vectors.push_back({const_cast<uint8_t*>(part.data()), part.size()});
    size_t first = 0;
    while (first < vectors.size()) {
        msghdr message{};
        message.msg_iov = vectors.data() + first;
        message.msg_iovlen = vectors.size() - first;
        ssize_t n = ::sendmsg(fd, &message, 0);
        if (n <= 0) return false;
        auto done = static_cast<size_t>(n);
        // After a partial sendmsg, fully sent vectors are skipped and the partly sent one is
        // advanced. Example: vectors of 4 and 100 bytes with n = 50 leave first = 1 and done = 46,
        // so the second vector resumes 46 bytes in with 54 left.
        while (first < vectors.size() && done >= vectors[first].iov_len)
            done -= vectors[first++].iov_len;
        if (first < vectors.size()) {
            vectors[first].iov_base = static_cast<uint8_t*>(vectors[first].iov_base) + done;
            vectors[first].iov_len -= done;
        }
    }
    return true;
}

// A recv of 0 means the peer closed before the count was met, and that is reported as failure like
// an error.
inline bool receiveExact(int fd, void* buffer, size_t size) {
    auto* bytes = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        ssize_t n = ::recv(fd, bytes, size, 0);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// SOCKET: the bytes, then a read up to the line feed.
class RawSocketClient {
  public:
    explicit RawSocketClient(uint16_t port) : fd_(connectLoopback(port)) {}
    ~RawSocketClient() { ::close(fd_); }
    bool ok() const { return fd_ >= 0; }
    // The reply is read in 4096-byte chunks and discarded. The exchange counts as done as soon as
    // any chunk contains a line feed, so only the end of the reply is looked for.
    bool exchange(const std::string& message) {
        if (!sendAll(fd_, message.data(), message.size())) return false;
        char buffer[4096];
        for (;;) {
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) return false;
            if (std::memchr(buffer, '\n', static_cast<size_t>(n))) return true;
        }
    }

  private:
    int fd_;
};

// HiSLIP: both channels opened, then one DataEnd out and Data/DataEnd in per exchange.
class RawHislipClient {
  public:
    // Handshake order: Initialize on the sync channel and wait for its response; open the async
    // channel and send AsyncInitialize with the lower half of that response's parameter; then
    // propose a 1 MiB maximum message size and read the server's figure. Any failed receive
    // returns early with ok_ still false.
    explicit RawHislipClient(uint16_t port) {
        namespace hs = kestrova::proto::hislip;
        sync_ = connectLoopback(port);
        if (sync_ < 0) return;
        send(sync_, hs::MessageType::initialize,
             hs::initializeParameter(hs::protocolVersion, 'R', 'B'), "hislip0");
        hs::Header header;
        if (!receive(sync_, header, nullptr)) return;
        async_ = connectLoopback(port);
        send(async_, hs::MessageType::asyncInitialize, hs::lowerHalf(header.parameter), "");
        if (!receive(async_, header, nullptr)) return;
        auto size = hs::encodeSize(1 << 20);
        send(async_, hs::MessageType::asyncMaximumMessageSize, 0,
             std::string(size.begin(), size.end()));
        std::string payload;
        if (!receive(async_, header, &payload)) return;
        uint64_t serverMax = 0;
        hs::decodeSize(std::span(reinterpret_cast<const uint8_t*>(payload.data()), payload.size()),
                       serverMax);
        // The server's maximum is treated as including the header, so the payload per message is
        // that figure minus headerSize.
        maxPayload_ = serverMax - hs::headerSize;
        ok_ = true;
    }
    ~RawHislipClient() {
        if (sync_ >= 0) ::close(sync_);
        if (async_ >= 0) ::close(async_);
    }
    bool ok() const { return ok_; }
    bool exchange(const std::string& message) {
        namespace hs = kestrova::proto::hislip;
        // The message is split into pieces of at most maxPayload_. Each piece goes out with its
        // header in one gathered send, and only the last piece is typed DataEnd. Example: a
        // message of 2.5 × maxPayload_ goes out as Data, Data, DataEnd.
        for (size_t at = 0; at < message.size(); at += maxPayload_) {
            size_t piece = std::min<size_t>(maxPayload_, message.size() - at);
            bool last = at + piece == message.size();
            hs::Header header{
                static_cast<uint8_t>(last ? hs::MessageType::dataEnd : hs::MessageType::data), 0,
                id_, piece};
            auto head = hs::encodeHeader(header);
            if (!sendGathered(
                    sync_, {head, std::span(reinterpret_cast<const uint8_t*>(message.data()) + at,
                                            piece)}))
                return false;
            // The message id advances by two for every message sent, Data or DataEnd.
            id_ += 2;
        }
        hs::Header header;
        // Reply messages are read until a DataEnd arrives. Each one overwrites reply_, so only the
        // last payload is kept.
        do {
            if (!receive(sync_, header, &reply_)) return false;
        } while (header.messageType() != hs::MessageType::dataEnd);
        return true;
    }

  private:
    static void send(int fd, kestrova::proto::hislip::MessageType type, uint32_t parameter,
                     const std::string& payload) {
        auto bytes = kestrova::proto::hislip::encodeMessage(type, 0, parameter, payload);
        sendAll(fd, bytes.data(), bytes.size());
    }
    // Reads one fixed-size header, decodes it with 1 << 24 as the bound, and then reads exactly
    // payloadLength bytes. When the caller passes no payload string, the bytes go into a local and
    // are dropped, so the stream stays aligned on the next header.
    static bool receive(int fd, kestrova::proto::hislip::Header& header, std::string* payload) {
        uint8_t head[kestrova::proto::hislip::headerSize];
        if (!receiveExact(fd, head, sizeof head)) return false;
        auto decoded = kestrova::proto::hislip::decodeHeader(head, 1 << 24);
        if (decoded.status != kestrova::proto::DecodeStatus::complete) return false;
        header = decoded.header;
        std::string ignored;
        std::string& target = payload ? *payload : ignored;
        target.resize(header.payloadLength);
        return receiveExact(fd, target.data(), target.size());
    }
    int sync_ = -1;
    int async_ = -1;
    bool ok_ = false;
    uint64_t maxPayload_ = 0;
    uint32_t id_ = kestrova::proto::hislip::firstMessageId;
    // Reusing this member lets later exchanges resize into capacity it already holds.
    std::string reply_;
};

// VXI-11: create_link on the core port, then device_write pieces and one device_read.
class RawVxi11Client {
  public:
    // corePort 0: ask the portmapper on port 111 first.
    explicit RawVxi11Client(uint16_t corePort) {
        // A port of 0, whether passed in or returned by a failed lookup, leaves fd_ at -1, so the
        // constructor returns with ok_ false.
        if (corePort == 0) corePort = askPortmapper();
        fd_ = corePort ? connectLoopback(corePort) : -1;
        namespace vx = kestrova::proto::vxi11;
        if (fd_ < 0) return;
        kestrova::proto::xdr::Writer args;
        // create_link for device "inst0" with client id 1, no lock and lock timeout 0.
        vx::encode(args, vx::CreateLinkParms{1, false, 0, "inst0"});
        std::vector<uint8_t> results;
        if (!call(vx::Procedure::createLink, args.bytes(), {}, false, results)) return;
        kestrova::proto::xdr::Reader reader(results);
        vx::CreateLinkResp link;
        if (!vx::decode(reader, link) || link.error != 0) return;
        lid_ = link.lid;
        // The link's maxRecvSize sets how large each device_write piece in exchange may be.
        maxRecvSize_ = link.maxRecvSize;
        ok_ = true;
    }
    ~RawVxi11Client() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool ok() const { return ok_; }
    bool exchange(const std::string& message) {
        namespace vx = kestrova::proto::vxi11;
        namespace xdr = kestrova::proto::xdr;
        std::vector<uint8_t> results;
        // Each device_write carries the link id, an I/O timeout of 10000, lock timeout 0 and the
        // END flag on the last piece only; its data travels as XDR opaque through call.
        for (size_t at = 0; at < message.size(); at += maxRecvSize_) {
            size_t piece = std::min<size_t>(maxRecvSize_, message.size() - at);
            xdr::Writer args;
            args.putInt32(lid_);
            args.putUint32(10000);
            args.putUint32(0);
            args.putInt32(at + piece == message.size() ? vx::flagEnd : 0);
            if (!call(vx::Procedure::deviceWrite, args.bytes(),
                      std::span(reinterpret_cast<const uint8_t*>(message.data()) + at, piece), true,
                      results))
                return false;
        }
        xdr::Writer args;
        // A single device_read asks for at most 4096 bytes, and decode is bounded by the same
        // 4096; success needs a decoded response with error 0.
        vx::encode(args, vx::DeviceReadParms{lid_, 4096, 10000, 0, 0, 0});
        if (!call(vx::Procedure::deviceRead, args.bytes(), {}, false, results)) return false;
        xdr::Reader reader(results);
        vx::DeviceReadResp response;
        return vx::decode(reader, response, 4096) && response.error == 0;
    }

  private:
    // Borrows fd_ for the connection to the portmapper and sends GETPORT for the core program,
    // version 1, over TCP. The port is the first word of the results, or 0 if the call fails. fd_
    // is closed and reset to -1 before returning so the constructor can open the core link in it.
    uint16_t askPortmapper() {
        namespace pm = kestrova::proto::portmap;
        fd_ = connectLoopback(pm::port);
        if (fd_ < 0) return 0;
        kestrova::proto::xdr::Writer args;
        pm::encode(args, pm::Mapping{kestrova::proto::vxi11::coreProgram, 1, pm::protocolTcp, 0});
        std::vector<uint8_t> results;
        uint32_t port = 0;
        if (call(pm::program, pm::version, static_cast<uint32_t>(pm::Procedure::getPort),
                 args.bytes(), {}, false, results)) {
            kestrova::proto::xdr::Reader reader(results);
            reader.getUint32(port);
        }
        ::close(fd_);
        fd_ = -1;
        return static_cast<uint16_t>(port);
    }

    // Fixes the program to the VXI-11 core program, version 1.
    bool call(kestrova::proto::vxi11::Procedure procedure, const std::vector<uint8_t>& arguments,
              std::span<const uint8_t> data, bool withData, std::vector<uint8_t>& results) {
        return call(kestrova::proto::vxi11::coreProgram, 1, static_cast<uint32_t>(procedure),
                    arguments, data, withData, results);
    }

    // One record holds the record mark, a call header with a new xid, the arguments and, with
    // data, its XDR length, the data itself and zero padding to four bytes. Example: 10 data bytes
    // pad to 12, so padding is 2. All of it leaves in one gathered send, so the data is never
    // copied into prefix.
    bool call(uint32_t program, uint32_t version, uint32_t procedure,
              const std::vector<uint8_t>& arguments, std::span<const uint8_t> data, bool withData,
              std::vector<uint8_t>& results) {
        namespace rpc = kestrova::proto::rpc;
        namespace xdr = kestrova::proto::xdr;
        xdr::Writer head;
        rpc::encodeCallHeader(
            head, rpc::CallHeader{++xid_, rpc::rpcVersion, program, version, procedure});
        std::vector<uint8_t> prefix = head.take();
        prefix.insert(prefix.end(), arguments.begin(), arguments.end());
        size_t padding = 0;
        if (withData) {
            xdr::Writer length;
            length.putUint32(static_cast<uint32_t>(data.size()));
            prefix.insert(prefix.end(), length.bytes().begin(), length.bytes().end());
            padding = xdr::padded(data.size()) - data.size();
        }
        auto mark = rpc::encodeRecordMark(
            static_cast<uint32_t>(prefix.size() + (withData ? data.size() + padding : 0)));
        static const uint8_t zeros[4] = {};
        if (!sendGathered(fd_, {mark, prefix, data, std::span<const uint8_t>(zeros, padding)}))
            return false;
        uint8_t markBytes[4];
        if (!receiveExact(fd_, markBytes, 4)) return false;
        auto fragment = rpc::decodeFragmentHeader(std::span<const uint8_t, 4>(markBytes, 4));
        // Only a single, last fragment of at most 4 MiB is accepted; a reply split over several
        // fragments fails the call.
        if (!fragment.last || fragment.length > (1u << 22)) return false;
        results.resize(fragment.length);
        if (!receiveExact(fd_, results.data(), results.size())) return false;
        xdr::Reader reader(results);
        rpc::ReplyHeader reply;
        if (rpc::decodeReplyHeader(reader, reply) != kestrova::proto::DecodeStatus::complete)
            return false;
        // The reply header is cut off, leaving results to begin at the procedure's own results.
        results.erase(results.begin(), results.begin() + static_cast<long>(reader.position()));
        return true;
    }

    int fd_ = -1;
    bool ok_ = false;
    int32_t lid_ = 0;
    uint32_t maxRecvSize_ = 0;
    // Pre-incremented in call, so the first call uses xid 1.
    uint32_t xid_ = 0;
};

}  // namespace vantrelvisa::bench
