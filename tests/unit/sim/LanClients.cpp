/*
 * Test clients that talk to the simulator over loopback TCP, plus one UDP exchange. TcpClient
 * carries the bytes and keeps any surplus in pending_, so exact-count reads and line reads can
 * share one stream without losing data. HislipClient runs two TcpClients, sync and async, through
 * the HiSLIP handshake, then frames messages with rolling message ids and carries the
 * RMT-delivered flag from read to the next write. Vxi11Client wraps each VXI-11 procedure in an
 * ONC RPC call on its one channel and matches replies by xid; open stores the lid and maxRecvSize
 * that later calls use. The getPort functions ask a portmapper which TCP port a program uses.
 */
#include "LanClients.h"

#include "proto/OncRpc.h"
#include "proto/RpcRecord.h"

namespace kestrova::sim::testing {

namespace hislip = proto::hislip;
namespace rpc = proto::rpc;
namespace vxi11 = proto::vxi11;
namespace xdr = proto::xdr;

namespace {

sockaddr_in loopback(int port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return sa;
}

// Copies the bytes unchanged into a std::string, so encoder output can go through TcpClient::send.
std::string text(std::span<const uint8_t> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// A view onto s's own storage, not a copy, so it is valid only while s lives unchanged.
std::span<const uint8_t> bytesOf(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

}  // namespace

TcpClient::~TcpClient() {
    close();
}

// Also drops unread buffered bytes, so a new connection never sees data left over from the old
// one.
void TcpClient::close() {
    if (fd_ != kNoSocket) closeSocket(fd_);
    fd_ = kNoSocket;
    pending_.clear();
}

bool TcpClient::connect(int port) {
    // Starts from a new socket and an empty buffer even if the client is already connected.
    close();
    if (!startSockets()) return false;
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const sockaddr_in sa = loopback(port);
    if (fd_ == kNoSocket ||
        ::connect(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) != 0) {
        // close() resets fd_ to kNoSocket, so a failed connect leaves the client as if it had
        // never connected.
        close();
        return false;
    }
    // TCP_NODELAY sends small request frames at once instead of letting Nagle's algorithm hold
    // them, which would slow request/reply round trips.
    const int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return true;
}

bool TcpClient::send(std::string_view bytes) {
    // A socket send may take only part of the buffer, so it loops; zero or an error returns false
    // and leaves the rest unsent.
    while (!bytes.empty()) {
        const long sent = sendSocket(fd_, bytes.data(), bytes.size());
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Reads 64 KiB chunks until pending_ holds at least count bytes; the surplus stays for the next
// call. For example, count 4 with a 10-byte arrival returns 4 bytes and keeps 6. Each poll waits
// up to timeoutMs, so the total wait can be longer than that.
std::optional<std::string> TcpClient::receive(std::size_t count, int timeoutMs) {
    std::vector<char> chunk(1 << 16);
    while (pending_.size() < count) {
        pollfd p{fd_, POLLIN, 0};
        // On a timeout (0) or poll error (negative) it returns nothing, but the bytes already
        // buffered are kept.
        if (pollSockets(&p, 1, timeoutMs) <= 0) return std::nullopt;
        const long got = receiveSocket(fd_, chunk.data(), chunk.size());
        if (got <= 0) return std::nullopt;
        pending_.append(chunk.data(), static_cast<std::size_t>(got));
    }
    std::string out = pending_.substr(0, count);
    pending_.erase(0, count);
    return out;
}

std::optional<std::string> TcpClient::receiveLine(int timeoutMs) {
    char chunk[65536];
    // Only the new bytes are searched, so a line of megabytes costs no more than its length.
    std::size_t newline = pending_.find('\n');
    while (newline == std::string::npos) {
        pollfd p{fd_, POLLIN, 0};
        if (pollSockets(&p, 1, timeoutMs) <= 0) return std::nullopt;
        const long got = receiveSocket(fd_, chunk, sizeof chunk);
        if (got <= 0) return std::nullopt;
        const std::size_t searched = pending_.size();
        pending_.append(chunk, static_cast<std::size_t>(got));
        newline = pending_.find('\n', searched);
    }
    // The returned line leaves out the '\n', but a '\r' before it stays; erasing newline + 1 bytes
    // also drops the terminator.
    std::string line = pending_.substr(0, newline);
    pending_.erase(0, newline + 1);
    return line;
}

// Bytes already in pending_ are not checked, and a timeout also gives false.
bool TcpClient::closedByPeer(int timeoutMs) {
    char byte;
    pollfd p{fd_, POLLIN, 0};
    if (pollSockets(&p, 1, timeoutMs) <= 0) return false;
    // MSG_PEEK reads without using up the byte, so data waiting in the socket stays there and
    // counts as not closed; 0 means an orderly close and a negative value an error such as a
    // reset.
    return ::recv(fd_, &byte, 1, MSG_PEEK) <= 0;
}

// Reads one message: the fixed-size header first, then exactly payloadLength bytes. Any decode
// status other than complete gives nothing.
std::optional<hislip::Header> HislipClient::next(TcpClient& channel, std::string& payload,
                                                 int timeoutMs) {
    const auto head = channel.receive(hislip::headerSize, timeoutMs);
    if (!head) return std::nullopt;
    const auto decoded = hislip::decodeHeader(bytesOf(*head), 1 << 30);
    if (decoded.status != proto::DecodeStatus::complete) return std::nullopt;
    const auto body = channel.receive(decoded.header.payloadLength, timeoutMs);
    if (!body) return std::nullopt;
    payload = *body;
    return decoded.header;
}

// Order matters: Initialize on sync, then AsyncInitialize on a second connection carrying the low
// half of the response parameter, then AsyncMaximumMessageSize offering 1 << 20. The server's size
// reply is decoded into serverMaxMessage.
bool HislipClient::open(int port) {
    if (!sync.connect(port)) return false;
    std::string payload;
    // The send result is not checked; a failed send shows up as next() failing.
    sync.send(text(hislip::encodeMessage(hislip::MessageType::initialize, 0,
                                         hislip::initializeParameter(0x0100, 'K', 'T'),
                                         std::string_view("hislip0"))));
    const auto init = next(sync, payload);
    if (!init || init->messageType() != hislip::MessageType::initializeResponse) return false;
    if (!async.connect(port)) return false;
    async.send(text(hislip::encodeMessage(hislip::MessageType::asyncInitialize, 0,
                                          hislip::lowerHalf(init->parameter))));
    const auto asyncInit = next(async, payload);
    if (!asyncInit || asyncInit->messageType() != hislip::MessageType::asyncInitializeResponse) {
        return false;
    }
    const auto size = hislip::encodeSize(1 << 20);
    async.send(
        text(hislip::encodeMessage(hislip::MessageType::asyncMaximumMessageSize, 0, 0, size)));
    const auto sizeReply = next(async, payload);
    return sizeReply && hislip::decodeSize(bytesOf(payload), serverMaxMessage);
}

// Uses do-while so an empty message still sends one DataEnd with an empty payload. With maxPiece 1
// MiB, a 2.5 MiB message goes out as Data 1 MiB, Data 1 MiB, then DataEnd 0.5 MiB, each piece with
// its own id.
bool HislipClient::write(const std::string& message) {
    std::size_t at = 0;
    do {
        const std::size_t piece = std::min(maxPiece, message.size() - at);
        const bool last = at + piece == message.size();
        // After the loop, lastSentId_ holds the id of the final piece, which read() and
        // statusByte() use.
        lastSentId_ = messageId_;
        // RMT-delivered on the first message after a whole reply was read.
        const uint8_t rmt = rmtDelivered_ ? 1 : 0;
        rmtDelivered_ = false;
        const auto bytes =
            hislip::encodeMessage(last ? hislip::MessageType::dataEnd : hislip::MessageType::data,
                                  rmt, messageId_, std::string_view(message).substr(at, piece));
        if (!sync.send(text(bytes))) return false;
        messageId_ = hislip::nextMessageId(messageId_);
        at += piece;
    } while (at < message.size());
    return true;
}

// Gathers Data payloads until DataEnd arrives; any other message type fails the read.
std::optional<std::string> HislipClient::read(int timeoutMs) {
    std::string reply;
    std::string payload;
    while (true) {
        const auto header = next(sync, payload, timeoutMs);
        if (!header) return std::nullopt;
        if (header->messageType() != hislip::MessageType::data &&
            header->messageType() != hislip::MessageType::dataEnd) {
            return std::nullopt;
        }
        // Payloads tagged with neither lastSentId_ nor 0xFFFFFFFF throw away what has been
        // gathered so far, and reading goes on.
        if (header->parameter != lastSentId_ && header->parameter != 0xFFFFFFFF) {
            reply.clear();  // the answer to an older message
            continue;
        }
        reply += payload;
        if (header->messageType() == hislip::MessageType::dataEnd) {
            // The next write() will carry RMT-delivered set to 1.
            rmtDelivered_ = true;
            return reply;
        }
    }
}

std::optional<uint8_t> HislipClient::statusByte() {
    // Sent on the async channel with the last sent message id; the status byte comes back in the
    // header's control code.
    async.send(text(hislip::encodeMessage(hislip::MessageType::asyncStatusQuery, 0, lastSentId_)));
    std::string payload;
    const auto header = next(async, payload);
    if (!header || header->messageType() != hislip::MessageType::asyncStatusResponse) {
        return std::nullopt;
    }
    return header->controlCode;
}

// Two-step clear: AsyncDeviceClear on async, wait for its acknowledge, then DeviceClearComplete on
// sync and wait for that acknowledge.
bool HislipClient::deviceClear() {
    std::string payload;
    async.send(text(hislip::encodeMessage(hislip::MessageType::asyncDeviceClear, 0, 0)));
    const auto ack = next(async, payload);
    if (!ack || ack->messageType() != hislip::MessageType::asyncDeviceClearAcknowledge) {
        return false;
    }
    sync.send(text(hislip::encodeMessage(hislip::MessageType::deviceClearComplete, 0, 0)));
    const auto done = next(sync, payload);
    // The message ids and the RMT flag are reset whether or not the final acknowledge arrived.
    messageId_ = hislip::firstMessageId;
    rmtDelivered_ = false;
    return done && done->messageType() == hislip::MessageType::deviceClearAcknowledge;
}

// Sends the call header and the pre-encoded arguments as one record-marked record. The reply may
// come in several fragments; each 4-byte mark gives a length and a last flag, and the pieces are
// joined until the last one. Each receive waits 10 seconds.
std::optional<std::vector<uint8_t>> Vxi11Client::call(uint32_t program, uint32_t version,
                                                      uint32_t procedure,
                                                      const std::vector<uint8_t>& arguments) {
    xdr::Writer w;
    // xid_ starts at 100, so the first call uses 101; a fresh xid per call lets the check below
    // reject a reply that does not match.
    const uint32_t xid = ++xid_;
    rpc::encodeCallHeader(w, {xid, rpc::rpcVersion, program, version, procedure});
    std::vector<uint8_t> body = w.take();
    body.insert(body.end(), arguments.begin(), arguments.end());
    if (!channel.send(text(rpc::frameRecord(body)))) return std::nullopt;
    std::string record;
    bool last = false;
    while (!last) {
        const auto mark = channel.receive(4, 10000);
        if (!mark) return std::nullopt;
        const auto fragment = rpc::decodeFragmentHeader(
            std::span<const uint8_t, 4>(reinterpret_cast<const uint8_t*>(mark->data()), 4));
        const auto piece = channel.receive(fragment.length, 10000);
        if (!piece) return std::nullopt;
        record += *piece;
        last = fragment.last;
    }
    xdr::Reader r(bytesOf(record));
    rpc::ReplyHeader reply;
    if (rpc::decodeReplyHeader(r, reply) != proto::DecodeStatus::complete || reply.xid != xid ||
        reply.acceptStat != rpc::AcceptStat::success) {
        return std::nullopt;
    }
    // r.position() is how far the reply-header decoder read, so only the procedure's results are
    // returned.
    return std::vector<uint8_t>(record.begin() + static_cast<long>(r.position()), record.end());
}

// Procedure 10 of core version 1. linkError, lid and maxRecvSize are stored even when the error is
// non-zero; the call returns true only for error 0.
bool Vxi11Client::open(int port, const std::string& device) {
    if (!channel.connect(port)) return false;
    xdr::Writer w;
    vxi11::encode(w, vxi11::CreateLinkParms{7, false, 0, device});
    const auto result = call(vxi11::coreProgram, 1, 10, w.bytes());
    if (!result) return false;
    xdr::Reader r(*result);
    vxi11::CreateLinkResp resp;
    if (!vxi11::decode(r, resp)) return false;
    linkError = resp.error;
    lid = resp.lid;
    maxRecvSize = resp.maxRecvSize;
    return resp.error == 0;
}

// Procedure 11. With maxRecvSize 1024, a 2500-byte message goes in pieces of 1024, 1024 and 452,
// with END only on the last. If there is no error, a reply size that differs from the piece gives
// -1; the first non-zero error stops the loop and is returned.
int32_t Vxi11Client::write(const std::string& message) {
    std::size_t at = 0;
    int32_t error = -1;
    do {
        const std::size_t piece = std::min<std::size_t>(maxRecvSize, message.size() - at);
        const bool last = at + piece == message.size();
        xdr::Writer w;
        vxi11::encode(w, vxi11::DeviceWriteParms{lid, 2000, 0, last ? vxi11::flagEnd : 0,
                                                 bytesOf(message).subspan(at, piece)});
        const auto result = call(vxi11::coreProgram, 1, 11, w.bytes());
        if (!result) return -1;
        xdr::Reader r(*result);
        vxi11::DeviceWriteResp resp;
        if (!vxi11::decode(r, resp)) return -1;
        error = resp.error;
        if (error == 0 && resp.size != piece) return -1;
        at += piece;
    } while (at < message.size() && error == 0);
    return error;
}

// Procedure 12. resp.error starts at -1, so a failed call or decode reports -1. The bytes are
// copied into data and resp.data is emptied.
vxi11::DeviceReadResp Vxi11Client::read(uint32_t requestSize, std::string& data, uint32_t ioTimeout,
                                        int32_t flags, uint8_t termChar) {
    vxi11::DeviceReadResp resp;
    resp.error = -1;
    xdr::Writer w;
    vxi11::encode(w, vxi11::DeviceReadParms{lid, requestSize, ioTimeout, 0, flags, termChar});
    const auto result = call(vxi11::coreProgram, 1, 12, w.bytes());
    if (!result) return resp;
    xdr::Reader r(*result);
    if (!vxi11::decode(r, resp, 1 << 30)) resp.error = -1;
    data = text(resp.data);
    resp.data = {};
    return resp;
}

// Reads in 1024-byte requests until the reason has the END bit set; any read error throws away the
// whole reply.
std::optional<std::string> Vxi11Client::query(const std::string& message) {
    if (write(message) != 0) return std::nullopt;
    std::string all;
    while (true) {
        std::string data;
        const auto resp = read(1024, data);
        if (resp.error != 0) return std::nullopt;
        all += data;
        if (resp.reason & vxi11::reasonEnd) return all;
    }
}

// Procedure 13; a call or decode failure, or a non-zero error, gives nothing.
std::optional<uint8_t> Vxi11Client::statusByte() {
    xdr::Writer w;
    vxi11::encode(w, vxi11::DeviceGenericParms{lid, 0, 0, 1000});
    const auto result = call(vxi11::coreProgram, 1, 13, w.bytes());
    if (!result) return std::nullopt;
    xdr::Reader r(*result);
    vxi11::DeviceReadStbResp resp;
    if (!vxi11::decode(r, resp) || resp.error != 0) return std::nullopt;
    return resp.stb;
}

// Procedure 23 with only the lid encoded; -1 when the call fails.
int32_t Vxi11Client::destroy() {
    xdr::Writer w;
    vxi11::encodeLink(w, lid);
    const auto result = call(vxi11::coreProgram, 1, 23, w.bytes());
    int32_t error = -1;
    if (result) {
        xdr::Reader r(*result);
        vxi11::decodeError(r, error);
    }
    return error;
}

// Uses a Vxi11Client only for its channel and call(): portmapper version 2, procedure 3, asking
// for version 1 of the program over TCP. The first uint32 of the result is the port, returned as
// is, even if it is 0.
std::optional<uint32_t> getPortTcp(int portmapperPort, uint32_t program) {
    Vxi11Client client;
    if (!client.channel.connect(portmapperPort)) return std::nullopt;
    xdr::Writer w;
    proto::portmap::encode(w, {program, 1, proto::portmap::protocolTcp, 0});
    const auto result = client.call(proto::portmap::program, 2, 3, w.bytes());
    if (!result) return std::nullopt;
    xdr::Reader r(*result);
    uint32_t port = 0;
    if (!r.getUint32(port)) return std::nullopt;
    return port;
}

// Sends the same query as one UDP datagram with no record marking and a fixed xid of 4242. It
// waits once, for 5 seconds, with no retry; a reply with a different xid gives nothing. The socket
// is closed on every path after it is created.
std::optional<uint32_t> getPortUdp(int portmapperPort, uint32_t program) {
    if (!startSockets()) return std::nullopt;
    const SocketHandle fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (fd == kNoSocket) return std::nullopt;
    xdr::Writer w;
    rpc::encodeCallHeader(w, {4242, rpc::rpcVersion, proto::portmap::program, 2, 3});
    proto::portmap::encode(w, {program, 1, proto::portmap::protocolTcp, 0});
    const sockaddr_in sa = loopback(portmapperPort);
    // The send result is ignored; a lost datagram shows up as the poll timing out.
    sendTo(fd, w.bytes().data(), w.bytes().size(), reinterpret_cast<const sockaddr*>(&sa),
           sizeof sa);
    pollfd p{fd, POLLIN, 0};
    uint8_t reply[512];
    std::optional<uint32_t> port;
    if (pollSockets(&p, 1, 5000) > 0) {
        const long got = receiveSocket(fd, reply, sizeof reply);
        if (got > 0) {
            xdr::Reader r(std::span<const uint8_t>(reply, static_cast<std::size_t>(got)));
            rpc::ReplyHeader header;
            uint32_t value = 0;
            if (rpc::decodeReplyHeader(r, header) == proto::DecodeStatus::complete &&
                header.xid == 4242 && r.getUint32(value)) {
                port = value;
            }
        }
    }
    closeSocket(fd);
    return port;
}

}  // namespace kestrova::sim::testing
