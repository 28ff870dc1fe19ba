#pragma once

// ONC RPC version 2 call and reply headers (AUTH_NULL credentials only are produced;
// any credentials are accepted and skipped when decoding).

#include <cstdint>

#include "proto/DecodeStatus.h"
#include "proto/Xdr.h"

namespace kestrova::proto::rpc {

inline constexpr uint32_t rpcVersion = 2;
inline constexpr uint32_t maxAuthBody = 400;

enum class MessageKind : uint32_t { call = 0, reply = 1 };
enum class ReplyStat : uint32_t { accepted = 0, denied = 1 };
enum class AcceptStat : uint32_t {
    success = 0,
    programUnavailable = 1,
    programMismatch = 2,
    procedureUnavailable = 3,
    garbageArguments = 4,
    systemError = 5,
};
enum class RejectStat : uint32_t { rpcMismatch = 0, authError = 1 };

struct CallHeader {
    uint32_t xid = 0;
    uint32_t rpcVersion = rpc::rpcVersion;
    uint32_t program = 0;
    uint32_t version = 0;
    uint32_t procedure = 0;
};

// complete: header read, reader positioned at the arguments. invalid: not a call, or
// malformed. The caller checks rpcVersion and answers a mismatch with encodeRpcMismatchReply.
DecodeStatus decodeCallHeader(xdr::Reader& reader, CallHeader& header);
void encodeCallHeader(xdr::Writer& writer, const CallHeader& header);

// Accepted reply up to the results; for programMismatch append low and high versions.
void encodeAcceptedReplyHeader(xdr::Writer& writer, uint32_t xid, AcceptStat stat);
void encodeRpcMismatchReply(xdr::Writer& writer, uint32_t xid);

struct ReplyHeader {
    uint32_t xid = 0;
    ReplyStat replyStat = ReplyStat::accepted;
    AcceptStat acceptStat = AcceptStat::success;  // meaningful when accepted
    uint32_t rejectStat = 0;                      // meaningful when denied
    uint32_t low = 0;                             // version range of a mismatch
    uint32_t high = 0;
};

// complete: header read; for an accepted success the reader is at the results.
DecodeStatus decodeReplyHeader(xdr::Reader& reader, ReplyHeader& header);

}  // namespace kestrova::proto::rpc
