#include "lan/RpcClient.h"

#include <random>

#include "proto/OncRpc.h"
#include "proto/Xdr.h"

namespace vantrelvisa {

namespace rpc = kestrova::proto::rpc;
namespace xdr = kestrova::proto::xdr;
using kestrova::proto::DecodeStatus;

namespace {
constexpr size_t kInputChunk = 64 * 1024;

uint32_t randomXid() {
    std::random_device device;
    return device() & 0x3FFFFFFFu;
}
}  // namespace

RpcClient::RpcClient(uint32_t program, uint32_t version, size_t maxReplySize)
    : program_(program),
      version_(version),
      nextXid_(randomXid()),
      assembler_(maxReplySize),
      input_(kInputChunk) {}

ViStatus RpcClient::connect(const std::string& host, uint16_t port, const Deadline& deadline) {
    return stream_.connect(host, port, deadline);
}

void RpcClient::attach(TcpStream stream, uint32_t firstXid) {
    stream_ = std::move(stream);
    nextXid_ = firstXid;
}

ViStatus RpcClient::call(uint32_t procedure, std::span<const uint8_t> arguments,
                         std::span<const uint8_t> data, bool withData, const Deadline& deadline,
                         std::span<const uint8_t>& results) {
    uint32_t xid = nextXid_++;
    xdr::Writer head;
    rpc::CallHeader header;
    header.xid = xid;
    header.program = program_;
    header.version = version_;
    header.procedure = procedure;
    // The call header of ten words is encoded in one allocation; the arguments, the data's
    // length word and the data go out from where they are, in one gathered send.
    head.reserve(10 * 4);
    rpc::encodeCallHeader(head, header);
    static const uint8_t zeros[4] = {};
    size_t padding = 0;
    uint8_t lengthWord[4] = {};
    if (withData) {
        const auto length = static_cast<uint32_t>(data.size());
        lengthWord[0] = static_cast<uint8_t>(length >> 24);
        lengthWord[1] = static_cast<uint8_t>(length >> 16);
        lengthWord[2] = static_cast<uint8_t>(length >> 8);
        lengthWord[3] = static_cast<uint8_t>(length);
        padding = xdr::padded(data.size()) - data.size();
    }
    const size_t lengthBytes = withData ? sizeof lengthWord : 0;
    size_t total = head.bytes().size() + arguments.size() + lengthBytes +
                   (withData ? data.size() + padding : 0);
    if (total > rpc::maxFragmentLength) return VI_ERROR_INV_LENGTH;
    auto mark = rpc::encodeRecordMark(static_cast<uint32_t>(total));
    ViStatus status = stream_.sendParts(
        {mark, head.bytes(), arguments, std::span<const uint8_t>(lengthWord, lengthBytes),
         withData ? data : std::span<const uint8_t>{}, std::span<const uint8_t>(zeros, padding)},
        deadline);
    if (status != VI_SUCCESS) {
        // A call cut off half-way leaves the stream out of step; it cannot be used again.
        stream_.close();
        return status;
    }
    return receiveReply(xid, deadline, results);
}

ViStatus RpcClient::receiveReply(uint32_t xid, const Deadline& deadline,
                                 std::span<const uint8_t>& results) {
    // A record cut off by an earlier timeout is still being assembled: keep its bytes so
    // that the stream stays in step. Only a record already handed out is dropped.
    if (holdsRecord_) {
        assembler_.clear();
        holdsRecord_ = false;
    }
    for (bool first = true;; first = false) {
        // A peer that keeps sending (stale replies, a record in tiny pieces) never makes a
        // receive wait, so the deadline is checked here as well.
        if (!first && deadline.expired()) return VI_ERROR_TMO;
        if (inputBegin_ == inputEnd_) {
            size_t got = 0;
            inputBegin_ = inputEnd_ = 0;
            ViStatus status = stream_.receiveSome(input_.data(), input_.size(), deadline, got);
            if (status != VI_SUCCESS) return status;
            inputEnd_ = got;
        }
        auto fed = assembler_.feed(
            std::span<const uint8_t>(input_.data() + inputBegin_, inputEnd_ - inputBegin_));
        inputBegin_ += fed.consumed;
        if (fed.status == DecodeStatus::needMore) continue;
        if (fed.status != DecodeStatus::complete) {
            stream_.close();
            return VI_ERROR_IO;
        }
        xdr::Reader reader(assembler_.record());
        rpc::ReplyHeader reply;
        if (rpc::decodeReplyHeader(reader, reply) != DecodeStatus::complete) {
            stream_.close();
            return VI_ERROR_IO;
        }
        if (reply.xid != xid) {
            // A late reply to an earlier call that timed out: skip it.
            assembler_.clear();
            continue;
        }
        holdsRecord_ = true;
        if (reply.replyStat != rpc::ReplyStat::accepted ||
            reply.acceptStat != rpc::AcceptStat::success)
            return VI_ERROR_NSUP_OPER;
        results = assembler_.record().subspan(reader.position());
        return VI_SUCCESS;
    }
}

}  // namespace vantrelvisa
