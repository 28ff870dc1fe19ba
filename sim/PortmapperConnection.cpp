// The portmapper (program 100000, version 2): tells VXI-11 clients the core channel's port.
#include "proto/OncRpc.h"
#include "proto/RpcRecord.h"
#include "proto/Vxi11.h"
#include "sim/Server.h"

namespace kestrova::sim {
namespace {

namespace rpc = proto::rpc;
namespace portmap = proto::portmap;
namespace vxi11 = proto::vxi11;
namespace xdr = proto::xdr;
using proto::DecodeStatus;

}  // namespace

// Decodes one RPC call and encodes its reply. An empty result means the call header could not be
// decoded, and then no reply is sent.
std::vector<uint8_t> answerPortmapperCall(Server& server, std::span<const uint8_t> call) {
    xdr::Reader reader(call);
    rpc::CallHeader header;
    if (rpc::decodeCallHeader(reader, header) != DecodeStatus::complete) return {};
    xdr::Writer reply;
    // A caller speaking another RPC version gets a rejected reply naming the mismatch, before
    // program or version are looked at.
    if (header.rpcVersion != rpc::rpcVersion) {
        rpc::encodeRpcMismatchReply(reply, header.xid);
        return reply.take();
    }
    if (header.program != portmap::program) {
        rpc::encodeAcceptedReplyHeader(reply, header.xid, rpc::AcceptStat::programUnavailable);
        return reply.take();
    }
    if (header.version != portmap::version) {
        // rpcbind versions 3 and 4 are not offered; clients fall back to version 2.
        rpc::encodeAcceptedReplyHeader(reply, header.xid, rpc::AcceptStat::programMismatch);
        // The mismatch reply carries the lowest and highest versions offered, and both are version
        // 2.
        reply.putUint32(portmap::version);
        reply.putUint32(portmap::version);
        return reply.take();
    }
    // Builds the fixed table: the core channel and the abort channel, each on TCP at the port the
    // server bound.
    const portmap::Mapping core{vxi11::coreProgram, vxi11::programVersion, portmap::protocolTcp,
                                server.vxi11Port()};
    const portmap::Mapping abort{vxi11::asyncProgram, vxi11::programVersion, portmap::protocolTcp,
                                 server.abortPort()};
    switch (static_cast<portmap::Procedure>(header.procedure)) {
        case portmap::Procedure::null:
            rpc::encodeAcceptedReplyHeader(reply, header.xid, rpc::AcceptStat::success);
            break;
        case portmap::Procedure::getPort: {
            portmap::Mapping wanted;
            if (!portmap::decode(reader, wanted)) {
                rpc::encodeAcceptedReplyHeader(reply, header.xid,
                                               rpc::AcceptStat::garbageArguments);
                break;
            }
            uint32_t port = 0;
            // A mapping matches only on the same program, version and protocol. With no match the
            // port stays 0, which tells the client the program is not registered.
            for (const portmap::Mapping& mapping : {core, abort})
                if (wanted.program == mapping.program && wanted.version == mapping.version &&
                    wanted.protocol == mapping.protocol && mapping.port != 0)
                    port = mapping.port;
            rpc::encodeAcceptedReplyHeader(reply, header.xid, rpc::AcceptStat::success);
            reply.putUint32(port);
            break;
        }
        case portmap::Procedure::set:
        case portmap::Procedure::unset:
            rpc::encodeAcceptedReplyHeader(reply, header.xid, rpc::AcceptStat::success);
            reply.putBool(false);  // the table is fixed
            break;
        case portmap::Procedure::dump:
            rpc::encodeAcceptedReplyHeader(reply, header.xid, rpc::AcceptStat::success);
            reply.putBool(true);
            portmap::encode(reply, core);
            // The dump list is a chain of entries, each preceded by true and ended by false. The
            // abort entry is left out while its port is 0.
            if (abort.port != 0) {
                reply.putBool(true);
                portmap::encode(reply, abort);
            }
            reply.putBool(false);
            break;
        default:
            rpc::encodeAcceptedReplyHeader(reply, header.xid,
                                           rpc::AcceptStat::procedureUnavailable);
    }
    return reply.take();
}

void servePortmapperConnection(Server& server, SocketHandle fd) {
    rpc::RecordAssembler assembler(4096);
    uint8_t chunk[4096];
    while (true) {
        const long got = receiveSome(fd, chunk, sizeof chunk);
        if (got <= 0) return;
        std::span<const uint8_t> input(chunk, static_cast<std::size_t>(got));
        // One received chunk may hold several records or part of one. The inner loop feeds until
        // the input is used up or a record is still incomplete.
        while (!input.empty()) {
            const auto result = assembler.feed(input);
            input = input.subspan(result.consumed);
            // An oversized record ends the connection rather than being skipped.
            if (result.status == DecodeStatus::tooLarge) return;
            if (result.status != DecodeStatus::complete) break;
            const auto reply = answerPortmapperCall(server, assembler.record());
            // The assembler is cleared before more input is fed, so the bytes left in input start
            // a new record.
            assembler.clear();
            // A call that cannot be decoded, or a failed send, closes the connection.
            if (reply.empty() || !sendAll(fd, rpc::frameRecord(reply))) return;
        }
    }
}

}  // namespace kestrova::sim
