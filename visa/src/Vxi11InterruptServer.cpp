/*
 * Runs the client's end of a VXI-11 interrupt channel. start finds the local IPv4 address that
 * reaches the device and binds a listener there on a port the kernel picks. It then builds the
 * server, whose constructor makes a random handle and a wake pipe and starts run on a thread of
 * its own. run polls the wake pipe, the listener and up to kMaxConnections device connections, and
 * passes each connection's bytes to its Vxi11InterruptCalls. That object answers every RPC record
 * and counts the device_intr_srq calls that carry the handle, and run calls notify once per count.
 * The destructor writes to the wake pipe so that run returns, then joins it.
 */
#include "Vxi11InterruptServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <random>

#include "proto/OncRpc.h"
#include "proto/RpcRecord.h"
#include "proto/Vxi11Interrupt.h"

namespace vantrelvisa {

namespace rpc = kestrova::proto::rpc;
namespace vxi11 = kestrova::proto::vxi11;
namespace xdr = kestrova::proto::xdr;
using kestrova::proto::DecodeStatus;

namespace {

// A device_intr_srq call is a few dozen bytes; anything much larger is not one.
constexpr size_t kMaxRecord = 1024;
// Devices that connect at once; more are refused until one goes.
constexpr size_t kMaxConnections = 8;

// The local IPv4 address the kernel would use to reach `peer`; no packet is sent.
bool localAddressFor(const std::string& peer, in_addr& local) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9);
    // Only numeric IPv4 text parses here; a host name or IPv6 text makes the function return
    // false.
    if (::inet_pton(AF_INET, peer.c_str(), &to.sin_addr) != 1) return false;
    int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0) return false;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // Connecting a datagram socket sends no packet; it makes the kernel choose the route and the
    // source address, which getsockname then reads back.
    bool ok = ::connect(probe, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
              ::getsockname(probe, reinterpret_cast<sockaddr*>(&from), &length) == 0;
    ::close(probe);
    local = from.sin_addr;
    return ok;
}

struct Connection {
    int fd;
    Vxi11InterruptCalls calls;
};

}  // namespace

Vxi11InterruptCalls::Vxi11InterruptCalls(std::vector<uint8_t> handle)
    : handle_(std::move(handle)), assembler_(kMaxRecord) {}

bool Vxi11InterruptCalls::feed(std::span<const uint8_t> input, std::vector<uint8_t>& replies,
                               int& requests) {
    // One chunk may hold several records or only part of one. Each complete record is answered,
    // and the assembler is cleared after it whether or not the answer worked. On needMore, the
    // partial bytes stay in the assembler for the next chunk. A failure returns false, and run
    // then closes the connection.
    while (!input.empty()) {
        auto result = assembler_.feed(input);
        input = input.subspan(result.consumed);
        if (result.status == DecodeStatus::needMore) break;
        bool ok = result.status == DecodeStatus::complete &&
                  answer(assembler_.record(), replies, requests);
        assembler_.clear();
        if (!ok) return false;
    }
    return true;
}

bool Vxi11InterruptCalls::answer(std::span<const uint8_t> record, std::vector<uint8_t>& replies,
                                 int& requests) {
    xdr::Reader reader(record);
    rpc::CallHeader call;
    // An undecodable call header is the only case that gets no reply; returning false drops the
    // connection.
    if (rpc::decodeCallHeader(reader, call) != DecodeStatus::complete) return false;
    xdr::Writer reply;
    // Calls for another program or procedure, and calls with bad arguments, still get an RPC reply
    // that says so, and the connection stays open.
    if (call.program != vxi11::interruptProgram) {
        rpc::encodeAcceptedReplyHeader(reply, call.xid, rpc::AcceptStat::programUnavailable);
    } else if (call.procedure != vxi11::deviceIntrSrqProcedure) {
        rpc::encodeAcceptedReplyHeader(reply, call.xid, rpc::AcceptStat::procedureUnavailable);
    } else {
        vxi11::DeviceSrqParms parms;
        if (!vxi11::decode(reader, parms)) {
            rpc::encodeAcceptedReplyHeader(reply, call.xid, rpc::AcceptStat::garbageArguments);
        } else {
            rpc::encodeAcceptedReplyHeader(reply, call.xid, rpc::AcceptStat::success);
            // The four-iterator std::equal also compares lengths, so a handle of another size
            // never matches. A mismatched handle is still answered with success but is not
            // counted.
            if (std::equal(parms.handle.begin(), parms.handle.end(), handle_.begin(),
                           handle_.end()))
                ++requests;
        }
    }
    auto framed = rpc::frameRecord(reply.bytes());
    replies.insert(replies.end(), framed.begin(), framed.end());
    return true;
}

ViStatus Vxi11InterruptServer::start(const std::string& deviceAddress,
                                     std::function<void()> notify,
                                     std::unique_ptr<Vxi11InterruptServer>& server) {
    in_addr local{};
    // The channel's address is an IPv4 number: other devices cannot be served.
    if (!localAddressFor(deviceAddress, local)) return VI_ERROR_NSUP_OPER;
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return VI_ERROR_SYSTEM_ERROR;
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_addr = local;
    socklen_t length = sizeof bound;
    if (::bind(listener, reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0 ||
        ::listen(listener, 4) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        ::close(listener);
        return VI_ERROR_SYSTEM_ERROR;
    }
    // The listener was bound with port 0, so the port the kernel chose is read back by
    // getsockname. The address and port are kept in host byte order.
    server.reset(new Vxi11InterruptServer(listener, ntohl(local.s_addr), ntohs(bound.sin_port),
                                          std::move(notify)));
    // If the pipe failed, the constructor leaves wake_[0] at -1 and starts no thread, so the reset
    // only closes the listener.
    if (server->wake_[0] < 0) {
        server.reset();
        return VI_ERROR_SYSTEM_ERROR;
    }
    return VI_SUCCESS;
}

Vxi11InterruptServer::Vxi11InterruptServer(int listener, uint32_t address, uint16_t port,
                                           std::function<void()> notify)
    : listener_(listener), address_(address), port_(port), notify_(std::move(notify)) {
    std::random_device random;
    for (int i = 0; i < 8; ++i) handle_.push_back(static_cast<uint8_t>(random()));
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        wake_[0] = wake_[1] = -1;
        return;
    }
    thread_ = std::thread([this] { run(); });
}

Vxi11InterruptServer::~Vxi11InterruptServer() {
    if (wake_[1] >= 0) {
        char stop = 0;
        if (::write(wake_[1], &stop, 1) < 0) {
            // The pipe cannot be full: one byte is ever written.
        }
    }
    if (thread_.joinable()) thread_.join();
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
    ::close(listener_);
}

void Vxi11InterruptServer::run() {
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<uint8_t> chunk(kMaxRecord);
    for (;;) {
        // The poll set is rebuilt on every turn. Index 0 is the wake pipe, index 1 is the
        // listener, and index i+2 is connections[i]; the loop below relies on this mapping.
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const auto& connection : connections) fds.push_back({connection->fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[0].revents) break;
        if (fds[1].revents & POLLIN) {
            int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            // Once eight connections are open, a new one is still accepted and then closed at
            // once, rather than left waiting in the backlog.
            if (fd >= 0 && connections.size() < kMaxConnections)
                connections.push_back(
                    std::make_unique<Connection>(Connection{fd, Vxi11InterruptCalls(handle_)}));
            else if (fd >= 0)
                ::close(fd);
        }
        for (size_t i = 2; i < fds.size(); ++i) {
            if (!fds[i].revents) continue;
            Connection& connection = *connections[i - 2];
            // At most one chunk is read per ready connection per turn, and the read never blocks;
            // further bytes wait for the next poll.
            ssize_t got = ::recv(connection.fd, chunk.data(), chunk.size(), MSG_DONTWAIT);
            // A read of 0 bytes means the peer closed and drops the connection. Any error other
            // than EAGAIN or EINTR drops it too.
            bool keep = got > 0 || (got < 0 && (errno == EAGAIN || errno == EINTR));
            if (got > 0) {
                std::vector<uint8_t> replies;
                int requests = 0;
                keep = connection.calls.feed(
                    std::span<const uint8_t>(chunk.data(), static_cast<size_t>(got)), replies,
                    requests);
                // notify runs on this server thread, once per counted request, before the reply is
                // sent.
                for (int n = 0; n < requests; ++n) notify_();
                // Replies are small; one that does not fit into the socket at once is not
                // worth waiting for.
                if (keep && !replies.empty())
                    keep = ::send(connection.fd, replies.data(), replies.size(),
                                  MSG_NOSIGNAL | MSG_DONTWAIT) ==
                           static_cast<ssize_t>(replies.size());
            }
            if (!keep) {
                ::close(connection.fd);
                // Connections are only marked here and are removed after the loop, so the indices
                // into fds stay valid while it runs.
                connection.fd = -1;
            }
        }
        std::erase_if(connections, [](const auto& connection) {
            return connection->fd < 0;
        });
    }
    for (const auto& connection : connections) ::close(connection->fd);
}

}  // namespace vantrelvisa
