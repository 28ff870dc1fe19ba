// One connection to the VXI-11 abort channel: device_abort for a link ends the call its core
// connection is working on.
#include "proto/OncRpc.h"
#include "proto/RpcRecord.h"
#include "proto/Vxi11.h"
#include "sim/Server.h"

namespace kestrova::sim {
namespace {

namespace rpc = proto::rpc;
namespace vxi11 = proto::vxi11;
namespace xdr = proto::xdr;
using proto::DecodeStatus;

// The procedure number of device_abort in the abort program; no other procedure is served here.
constexpr uint32_t deviceAbortProcedure = 1;

// The reply to one call on the abort channel; empty when the record is not an RPC call.
std::vector<uint8_t> answer(Server& server, std::span<const uint8_t> record) {
    xdr::Reader reader(record);
    rpc::CallHeader call;
    // A record that is not an RPC call gets no reply, and the caller then closes the connection.
    if (rpc::decodeCallHeader(reader, call) != DecodeStatus::complete) return {};
    xdr::Writer reply;
    // The checks run in the ONC RPC order: RPC version, program, program version, procedure. Each
    // mismatch gets its own rejection or its own failed accepted reply.
    if (call.rpcVersion != rpc::rpcVersion) {
        rpc::encodeRpcMismatchReply(reply, call.xid);
    } else if (call.program != vxi11::asyncProgram) {
        rpc::encodeAcceptedReplyHeader(reply, call.xid, rpc::AcceptStat::programUnavailable);
    } else if (call.version != vxi11::programVersion) {
        rpc::encodeAcceptedReplyHeader(reply, call.xid, rpc::AcceptStat::programMismatch);
        // A program mismatch reply carries the lowest and highest versions supported, which here
        // are both the single VXI-11 version.
        reply.putUint32(vxi11::programVersion);
        reply.putUint32(vxi11::programVersion);
    } else if (call.procedure != deviceAbortProcedure) {
        rpc::encodeAcceptedReplyHeader(reply, call.xid, rpc::AcceptStat::procedureUnavailable);
    } else {
        int32_t lid = 0;
        if (!vxi11::decodeLink(reader, lid)) {
            rpc::encodeAcceptedReplyHeader(reply, call.xid, rpc::AcceptStat::garbageArguments);
        } else {
            rpc::encodeAcceptedReplyHeader(reply, call.xid, rpc::AcceptStat::success);
            // The link is reported invalid when the server has no link with this lid.
            vxi11::encodeError(
                reply, server.abortLink(lid) ? vxi11::Error::none : vxi11::Error::invalidLink);
        }
    }
    return reply.take();
}

}  // namespace

void serveVxi11AbortConnection(Server& server, SocketHandle fd) {
    // Records over 4096 bytes come back as tooLarge, which ends the connection.
    rpc::RecordAssembler assembler(4096);
    uint8_t chunk[4096];
    while (true) {
        const long got = receiveSome(fd, chunk, sizeof chunk);
        if (got <= 0) return;
        std::span<const uint8_t> input(chunk, static_cast<std::size_t>(got));
        // One received chunk may hold several records or only part of one, so feeding continues
        // until the chunk is used up.
        while (!input.empty()) {
            const auto result = assembler.feed(input);
            input = input.subspan(result.consumed);
            if (result.status == DecodeStatus::tooLarge) return;
            // An incomplete record waits for the next receive; the assembler keeps the bytes it
            // has already taken.
            if (result.status != DecodeStatus::complete) break;
            const auto reply = answer(server, assembler.record());
            // Clearing the assembler before the send lets the next record start fresh.
            assembler.clear();
            if (reply.empty() || !sendAll(fd, rpc::frameRecord(reply))) return;
        }
    }
}

}  // namespace kestrova::sim
