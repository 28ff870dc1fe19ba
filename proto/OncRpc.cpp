/*
 * Reads and writes ONC RPC version 2 call and reply headers through the XDR Reader and Writer, one
 * 32-bit word at a time in wire order. The decoders stop at the first failed read or unexpected
 * value and return invalid, and fields read up to that point stay in the header. On complete, the
 * reader sits just past the header. Credentials and verifiers are read and discarded on input, and
 * written as empty AUTH_NULL on output.
 */
#include "proto/OncRpc.h"

namespace kestrova::proto::rpc {
namespace {

// An auth field is a flavor word followed by an opaque body. Both are consumed and dropped, and
// maxAuthBody is passed to getOpaque as the body's bound.
bool skipAuth(xdr::Reader& reader) {
    uint32_t flavor = 0;
    std::span<const uint8_t> body;
    return reader.getUint32(flavor) && reader.getOpaque(body, maxAuthBody);
}

void putNullAuth(xdr::Writer& writer) {
    // Flavor 0 followed by a body length of 0.
    writer.putUint32(0);
    writer.putUint32(0);
}

}  // namespace

DecodeStatus decodeCallHeader(xdr::Reader& reader, CallHeader& header) {
    uint32_t kind = 0;
    // The two skipAuth calls consume the credential and then the verifier. rpcVersion is stored
    // but not checked here, so answering a mismatch is left to the caller.
    if (!reader.getUint32(header.xid) || !reader.getUint32(kind) ||
        kind != static_cast<uint32_t>(MessageKind::call) || !reader.getUint32(header.rpcVersion) ||
        !reader.getUint32(header.program) || !reader.getUint32(header.version) ||
        !reader.getUint32(header.procedure) || !skipAuth(reader) || !skipAuth(reader)) {
        return DecodeStatus::invalid;
    }
    return DecodeStatus::complete;
}

void encodeCallHeader(xdr::Writer& writer, const CallHeader& header) {
    writer.putUint32(header.xid);
    writer.putUint32(static_cast<uint32_t>(MessageKind::call));
    writer.putUint32(header.rpcVersion);
    writer.putUint32(header.program);
    writer.putUint32(header.version);
    writer.putUint32(header.procedure);
    // An empty credential, then an empty verifier.
    putNullAuth(writer);
    putNullAuth(writer);
}

void encodeAcceptedReplyHeader(xdr::Writer& writer, uint32_t xid, AcceptStat stat) {
    writer.putUint32(xid);
    writer.putUint32(static_cast<uint32_t>(MessageKind::reply));
    writer.putUint32(static_cast<uint32_t>(ReplyStat::accepted));
    putNullAuth(writer);
    writer.putUint32(static_cast<uint32_t>(stat));
}

void encodeRpcMismatchReply(xdr::Writer& writer, uint32_t xid) {
    writer.putUint32(xid);
    writer.putUint32(static_cast<uint32_t>(MessageKind::reply));
    writer.putUint32(static_cast<uint32_t>(ReplyStat::denied));
    writer.putUint32(static_cast<uint32_t>(RejectStat::rpcMismatch));
    // The low and high supported versions are both rpcVersion, which tells the peer that only
    // version 2 is served.
    writer.putUint32(rpcVersion);
    writer.putUint32(rpcVersion);
}

DecodeStatus decodeReplyHeader(xdr::Reader& reader, ReplyHeader& header) {
    uint32_t kind = 0;
    uint32_t replyStat = 0;
    if (!reader.getUint32(header.xid) || !reader.getUint32(kind) ||
        kind != static_cast<uint32_t>(MessageKind::reply) || !reader.getUint32(replyStat)) {
        return DecodeStatus::invalid;
    }
    if (replyStat == static_cast<uint32_t>(ReplyStat::denied)) {
        header.replyStat = ReplyStat::denied;
        // A denial carries either the mismatch version range or, for an auth error, one auth
        // status word, and that word is stored in low.
        if (!reader.getUint32(header.rejectStat)) return DecodeStatus::invalid;
        if (header.rejectStat == static_cast<uint32_t>(RejectStat::rpcMismatch)) {
            if (!reader.getUint32(header.low) || !reader.getUint32(header.high)) {
                return DecodeStatus::invalid;
            }
        } else if (!reader.getUint32(header.low)) {  // auth_stat
            return DecodeStatus::invalid;
        }
        return DecodeStatus::complete;
    }
    // Any reply stat other than accepted or denied is treated as malformed.
    if (replyStat != static_cast<uint32_t>(ReplyStat::accepted)) return DecodeStatus::invalid;
    header.replyStat = ReplyStat::accepted;
    uint32_t stat = 0;
    // The reply verifier comes before the accept stat. Values above 5 are refused, so the cast to
    // AcceptStat always lands on one of its enumerators.
    if (!skipAuth(reader) || !reader.getUint32(stat) || stat > 5) return DecodeStatus::invalid;
    header.acceptStat = static_cast<AcceptStat>(stat);
    // Only programMismatch carries a version range. For success, the reader is left at the
    // results.
    if (header.acceptStat == AcceptStat::programMismatch &&
        (!reader.getUint32(header.low) || !reader.getUint32(header.high))) {
        return DecodeStatus::invalid;
    }
    return DecodeStatus::complete;
}

}  // namespace kestrova::proto::rpc
