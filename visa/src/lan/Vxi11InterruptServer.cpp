#include "lan/Vxi11InterruptServer.h"

#include <algorithm>
#include <chrono>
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

// When taking a connection fails for a reason that may last (no descriptors left), the
// listener rests this long rather than waking the thread again at once.
constexpr auto kAcceptRest = std::chrono::milliseconds(100);

// One device's connection; the socket is closed with it.
struct Connection {
    net::SocketHandle socket;
    Vxi11InterruptCalls calls;
    // Held for as long as it lasts: it comes from the device, or it has proven itself with a
    // request that carried the handle. Otherwise it is closed once `proveBy` passes.
    bool trusted;
    Deadline proveBy;
    Connection(net::SocketHandle accepted, const std::vector<uint8_t>& handle, bool fromDevice,
               std::chrono::milliseconds grace)
        : socket(accepted), calls(handle), trusted(fromDevice), proveBy(Deadline::after(grace)) {}
    ~Connection() { net::closeSocket(socket); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Reads what arrived, tells `notify` of each request in it, then answers; false when the
    // connection is over (closed, failed, not RPC, or a reply that does not fit at once).
    bool serve(std::vector<uint8_t>& chunk, const std::function<void()>& notify) {
        const net::IoResult got = net::receiveSome(socket, chunk.data(), chunk.size(), false);
        if (got.count == 0)
            return got.failure == net::Failure::wouldBlock ||
                   got.failure == net::Failure::interrupted;
        std::vector<uint8_t> replies;
        int requests = 0;
        const bool ok =
            calls.feed(std::span<const uint8_t>(chunk.data(), got.count), replies, requests);
        if (requests > 0) trusted = true;
        for (int n = 0; n < requests; ++n) notify();
        // Replies are small; one that does not fit into the socket at once is not worth
        // waiting for.
        return ok && (replies.empty() ||
                      net::sendSome(socket, replies.data(), replies.size(), false).count ==
                          replies.size());
    }
};

}  // namespace

Vxi11InterruptCalls::Vxi11InterruptCalls(std::vector<uint8_t> handle)
    : handle_(std::move(handle)), assembler_(kMaxRecord) {}

bool Vxi11InterruptCalls::feed(std::span<const uint8_t> input, std::vector<uint8_t>& replies,
                               int& requests) {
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
    if (rpc::decodeCallHeader(reader, call) != DecodeStatus::complete) return false;
    xdr::Writer reply;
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
            if (std::equal(parms.handle.begin(), parms.handle.end(), handle_.begin(),
                           handle_.end()))
                ++requests;
        }
    }
    auto framed = rpc::frameRecord(reply.bytes());
    replies.insert(replies.end(), framed.begin(), framed.end());
    return true;
}

ViStatus Vxi11InterruptServer::start(const std::string& deviceAddress, std::function<void()> notify,
                                     std::unique_ptr<Vxi11InterruptServer>& server,
                                     std::chrono::milliseconds strangerGrace) {
    if (!net::startup()) return VI_ERROR_SYSTEM_ERROR;
    uint32_t local = 0;
    // The channel's address is an IPv4 number: other devices cannot be served.
    if (!net::localIpv4For(deviceAddress, local)) return VI_ERROR_NSUP_OPER;
    net::SocketHandle listener = net::kNoSocket;
    uint16_t port = 0;
    const ViStatus status = net::listenTcp4(local, listener, port);
    if (status != VI_SUCCESS) return status;
    server.reset(new Vxi11InterruptServer(listener, local, port, deviceAddress, strangerGrace,
                                          std::move(notify)));
    return VI_SUCCESS;
}

Vxi11InterruptServer::Vxi11InterruptServer(net::SocketHandle listener, uint32_t address,
                                           uint16_t port, std::string deviceAddress,
                                           std::chrono::milliseconds strangerGrace,
                                           std::function<void()> notify)
    : listener_(listener),
      address_(address),
      port_(port),
      deviceAddress_(std::move(deviceAddress)),
      strangerGrace_(strangerGrace),
      notify_(std::move(notify)) {
    std::random_device random;
    for (int i = 0; i < 8; ++i) handle_.push_back(static_cast<uint8_t>(random()));
    thread_ = std::thread([this] { run(); });
}

Vxi11InterruptServer::~Vxi11InterruptServer() {
    stop_.close();
    if (thread_.joinable()) thread_.join();
    net::closeSocket(listener_);
}

void Vxi11InterruptServer::run() {
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<uint8_t> chunk(kMaxRecord);
    std::vector<net::SocketHandle> watched;
    std::vector<bool> ready;
    const Deadline untilStopped = Deadline::never().cancellableBy(&stop_);
    Deadline acceptAgain = Deadline::after(std::chrono::milliseconds(0));
    for (;;) {
        const bool resting = !acceptAgain.expired();
        watched.assign(1, resting ? net::kNoSocket : listener_);
        Deadline wakeBy = resting ? untilStopped.cappedBy(acceptAgain) : untilStopped;
        for (const auto& connection : connections) {
            watched.push_back(connection->socket);
            if (!connection->trusted) wakeBy = wakeBy.cappedBy(connection->proveBy);
        }
        const ViStatus status = net::waitAnyReadable(watched, ready, wakeBy);
        if (status == VI_ERROR_TMO) {
            std::erase_if(connections, [](const auto& connection) {
                return !connection->trusted && connection->proveBy.expired();
            });
            continue;
        }
        // Stopped, or the system cannot wait: the channel ends rather than spin.
        if (status != VI_SUCCESS) break;
        if (ready[0]) {
            net::SocketHandle accepted = net::kNoSocket;
            const net::Failure failure = net::acceptOne(listener_, accepted);
            if (failure == net::Failure::none && connections.size() < kMaxConnections)
                connections.push_back(std::make_unique<Connection>(
                    accepted, handle_, net::peerAddress(accepted) == deviceAddress_,
                    strangerGrace_));
            else if (failure == net::Failure::none)
                net::closeSocket(accepted);
            else if (failure != net::Failure::wouldBlock && failure != net::Failure::interrupted)
                acceptAgain = Deadline::after(kAcceptRest);
        }
        for (size_t i = 1; i < watched.size(); ++i) {
            if (ready[i] && !connections[i - 1]->serve(chunk, notify_)) connections[i - 1].reset();
        }
        std::erase_if(connections, [](const auto& connection) {
            return !connection || (!connection->trusted && connection->proveBy.expired());
        });
    }
}

}  // namespace vantrelvisa
