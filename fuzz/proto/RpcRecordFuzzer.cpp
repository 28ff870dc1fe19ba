// Feeds arbitrary bytes through record reassembly in uneven pieces, then decodes each record
// as an RPC call with every VXI-11 and portmapper argument layout.
#include "proto/OncRpc.h"
#include "proto/RpcRecord.h"
#include "proto/Vxi11.h"

using namespace kestrova::proto;

namespace {

// The record is tried as a call first; otherwise it is tried as a reply, and only a reply's body
// is decoded as a read response.
void decodeArguments(std::span<const uint8_t> record) {
    xdr::Reader reader(record);
    rpc::CallHeader call;
    if (rpc::decodeCallHeader(reader, call) != DecodeStatus::complete) {
        // A new reader starts again at the record's start, because the failed call decode may have
        // moved the first reader.
        xdr::Reader replyReader(record);
        rpc::ReplyHeader reply;
        if (rpc::decodeReplyHeader(replyReader, reply) == DecodeStatus::complete) {
            vxi11::DeviceReadResp read;
            vxi11::decode(replyReader, read, 1 << 16);
        }
        return;
    }
    // Each layout starts from the end of the call header with its own reader, so a layout that
    // fails part way cannot shift the position for the next one.
    const std::size_t start = reader.position();
    auto fresh = [&] {
        xdr::Reader r(record);
        r.skip(start);
        return r;
    };
    {
        auto r = fresh();
        vxi11::CreateLinkParms p;
        vxi11::decode(r, p);
    }
    {
        auto r = fresh();
        vxi11::DeviceWriteParms p;
        vxi11::decode(r, p, 1 << 16);
    }
    {
        auto r = fresh();
        vxi11::DeviceReadParms p;
        vxi11::decode(r, p);
    }
    {
        auto r = fresh();
        vxi11::DeviceGenericParms p;
        vxi11::decode(r, p);
    }
    {
        auto r = fresh();
        portmap::Mapping m;
        portmap::decode(r, m);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The first byte is needed to choose the piece size.
    if (size == 0) return 0;
    // The first byte chooses the piece size, so records arrive split at many places.
    const std::size_t piece = 1 + data[0] % 13;
    std::span<const uint8_t> input(data + 1, size - 1);
    rpc::RecordAssembler assembler(1 << 16);
    while (!input.empty()) {
        auto chunk = input.first(std::min(piece, input.size()));
        input = input.subspan(chunk.size());
        while (!chunk.empty()) {
            const auto result = assembler.feed(chunk);
            // When a record completes, feed can leave part of the chunk unused; the inner loop
            // feeds that remainder again, since it may begin the next record.
            chunk = chunk.subspan(result.consumed);
            // A record over the 1 << 16 limit ends the run.
            if (result.status == DecodeStatus::tooLarge) return 0;
            // An incomplete record needs more bytes, so the outer loop moves on to the next piece.
            if (result.status != DecodeStatus::complete) break;
            decodeArguments(assembler.record());
            // The record is cleared after decoding so that the next record builds from empty.
            assembler.clear();
        }
    }
    return 0;
}
