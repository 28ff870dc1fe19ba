/*
 * Connects to the client's RPC server that a VXI-11 client named and sends device_intr_srq calls
 * over it. connect limits the connection attempt with a send timeout and then turns on no-delay.
 * enable and disable keep, under the mutex, a map from link id to the client's handle.
 * serviceRequest walks that map and sends one record-marked ONC RPC call per link, reading any
 * short reply before the next. Transaction ids keep rising across all calls and links.
 */
#include "sim/InterruptChannel.h"

#ifndef _WIN32
#include <sys/time.h>
#endif

#include "proto/OncRpc.h"
#include "proto/RpcRecord.h"
#include "proto/Vxi11Interrupt.h"
#include "sim/Net.h"

namespace kestrova::sim {

namespace {

namespace rpc = proto::rpc;
namespace vxi11 = proto::vxi11;
namespace xdr = proto::xdr;

constexpr int connectLimitSeconds = 3;
// How long a call waits for the client's reply before the next command goes on.
constexpr int replyWaitMs = 500;

}  // namespace

std::shared_ptr<InterruptChannel> InterruptChannel::connect(uint32_t address, uint32_t port,
                                                            uint32_t program, uint32_t version) {
    // A port of zero or one above 16 bits gives null before any socket is made.
    if (port == 0 || port > 0xFFFF) return nullptr;
    if (!startSockets()) return nullptr;
#ifdef _WIN32
    FileDescriptor fd(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    if (!fd.valid()) return nullptr;
    // The send timeout also bounds connect() where the system applies it to connecting.
    const DWORD limit = connectLimitSeconds * 1000;
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&limit),
                 sizeof limit);
#else
    FileDescriptor fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.valid()) return nullptr;
    // The send timeout also bounds connect().
    timeval limit{connectLimitSeconds, 0};
    ::setsockopt(fd.get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
#endif
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(port));
    to.sin_addr.s_addr = htonl(address);
    // A refused or timed-out connect gives null.
    if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) return nullptr;
    setNoDelay(fd.get());
    // new is used because the constructor is private, which make_shared cannot reach.
    return std::shared_ptr<InterruptChannel>(new InterruptChannel(std::move(fd), program, version));
}

InterruptChannel::InterruptChannel(FileDescriptor fd, uint32_t program, uint32_t version)
    : fd_(std::move(fd)), program_(program), version_(version) {}

void InterruptChannel::enable(int32_t lid, std::span<const uint8_t> handle) {
    std::lock_guard lock(mutex_);
    // Enabling a link that is already enabled replaces its handle.
    handles_[lid].assign(handle.begin(), handle.end());
}

void InterruptChannel::disable(int32_t lid) {
    std::lock_guard lock(mutex_);
    handles_.erase(lid);
}

void InterruptChannel::serviceRequest() {
    std::lock_guard lock(mutex_);
    for (const auto& [lid, handle] : handles_) {
        xdr::Writer call;
        rpc::encodeCallHeader(call, rpc::CallHeader{nextXid_++, rpc::rpcVersion, program_, version_,
                                                    vxi11::deviceIntrSrqProcedure});
        vxi11::encode(call, vxi11::DeviceSrqParms{handle});
        const auto mark = rpc::encodeRecordMark(static_cast<uint32_t>(call.bytes().size()));
        std::vector<uint8_t> framed(mark.begin(), mark.end());
        framed.insert(framed.end(), call.bytes().begin(), call.bytes().end());
        // A failed send ends the walk, so links later in id order get no call for this request.
        if (!sendAll(fd_.get(), framed)) return;
        // The reply carries nothing; it is read so that it does not pile up.
        uint8_t reply[256];
        // The mutex stays held while waiting, so each link can add up to replyWaitMs before the
        // command's connection goes on.
        if (waitReadable(fd_.get(), replyWaitMs)) receiveSome(fd_.get(), reply, sizeof reply);
    }
}

}  // namespace kestrova::sim
