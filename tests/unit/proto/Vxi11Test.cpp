/*
 * Checks VXI-11 encoding over ONC RPC. An xdr::Writer collects an RPC call or reply header and the
 * VXI-11 argument structures, frameRecord adds the record mark, and an xdr::Reader with the decode
 * functions reads them back. Short input and oversized data are refused. Each test reads back the
 * bytes its own Writer produced, so the sizes checked are the exact XDR encodings of these
 * structures.
 */
#include <gtest/gtest.h>

#include "proto/OncRpc.h"
#include "proto/RpcRecord.h"
#include "proto/Vxi11.h"

namespace rpc = kestrova::proto::rpc;
namespace vxi11 = kestrova::proto::vxi11;
namespace xdr = kestrova::proto::xdr;
namespace portmap = kestrova::proto::portmap;
using kestrova::proto::DecodeStatus;

namespace {

TEST(Vxi11, CreateLinkCallHasTheDocumentedSize) {
    xdr::Writer w;
    rpc::encodeCallHeader(w, {7, rpc::rpcVersion, vxi11::coreProgram, vxi11::programVersion,
                              static_cast<uint32_t>(vxi11::Procedure::createLink)});
    vxi11::encode(w, vxi11::CreateLinkParms{1, false, 0, "inst0"});
    // Ten 4-byte call header words (xid, message type, RPC version, program, version, procedure
    // and two empty authentication entries) make 40 bytes. The link parameters take 24 more, with
    // "inst0" padded to 8 after its length word.
    EXPECT_EQ(w.bytes().size(), 64u);
    // The mark's first byte carries the last-fragment bit and its fourth byte holds the length,
    // 64.
    EXPECT_EQ(rpc::frameRecord(w.bytes())[0], 0x80);
    EXPECT_EQ(rpc::frameRecord(w.bytes())[3], 0x40);

    xdr::Reader r(w.bytes());
    rpc::CallHeader call;
    ASSERT_EQ(rpc::decodeCallHeader(r, call), DecodeStatus::complete);
    EXPECT_EQ(call.xid, 7u);
    EXPECT_EQ(call.program, vxi11::coreProgram);
    // createLink is procedure 10 of the core program.
    EXPECT_EQ(call.procedure, 10u);
    vxi11::CreateLinkParms parms;
    ASSERT_TRUE(vxi11::decode(r, parms));
    EXPECT_EQ(parms.device, "inst0");
    EXPECT_EQ(r.remaining(), 0u);
}

TEST(Vxi11, ReplyHeaderRoundTripsForEveryOutcome) {
    for (auto stat : {rpc::AcceptStat::success, rpc::AcceptStat::procedureUnavailable,
                      rpc::AcceptStat::garbageArguments}) {
        xdr::Writer w;
        rpc::encodeAcceptedReplyHeader(w, 99, stat);
        // An accepted reply header is six words: xid, message type, reply status, an empty
        // verifier's two words and the accept status.
        EXPECT_EQ(w.bytes().size(), 24u);
        xdr::Reader r(w.bytes());
        rpc::ReplyHeader reply;
        ASSERT_EQ(rpc::decodeReplyHeader(r, reply), DecodeStatus::complete);
        EXPECT_EQ(reply.xid, 99u);
        EXPECT_EQ(reply.acceptStat, stat);
    }
    xdr::Writer w;
    rpc::encodeRpcMismatchReply(w, 5);
    xdr::Reader r(w.bytes());
    rpc::ReplyHeader reply;
    ASSERT_EQ(rpc::decodeReplyHeader(r, reply), DecodeStatus::complete);
    EXPECT_EQ(reply.replyStat, rpc::ReplyStat::denied);
    // A version mismatch is a denied reply that carries the supported RPC version range; 5 is only
    // the xid, and the lowest version reported is 2.
    EXPECT_EQ(reply.low, 2u);
}

TEST(Vxi11, OpaqueDataIsPaddedAndBounded) {
    const std::vector<uint8_t> data{'a', 'b', 'c', 'd', 'e'};
    xdr::Writer w;
    vxi11::encode(w, vxi11::DeviceWriteParms{3, 1000, 0, vxi11::flagEnd, data});
    // Four 4-byte fields, the data length word, and five data bytes padded to eight.
    EXPECT_EQ(w.bytes().size(), 16u + 4 + 8);
    {
        xdr::Reader r(w.bytes());
        vxi11::DeviceWriteParms parms;
        // The third argument is the largest data length accepted: 5 fits exactly, while 4 makes
        // the same bytes fail.
        ASSERT_TRUE(vxi11::decode(r, parms, 5));
        EXPECT_EQ(std::vector<uint8_t>(parms.data.begin(), parms.data.end()), data);
        EXPECT_EQ(parms.flags, vxi11::flagEnd);
    }
    {
        xdr::Reader r(w.bytes());
        vxi11::DeviceWriteParms parms;
        EXPECT_FALSE(vxi11::decode(r, parms, 4));
    }
    // A length word larger than the record itself is refused.
    std::vector<uint8_t> lying = w.bytes();
    // Byte 19 is the low byte of the length word after the 16 bytes of fields, so the length now
    // claims 200 bytes where only 8 remain.
    lying[19] = 200;
    xdr::Reader r(lying);
    vxi11::DeviceWriteParms parms;
    EXPECT_FALSE(vxi11::decode(r, parms, 1000));
}

TEST(Vxi11, ShortArgumentsAreRefusedAtEveryLength) {
    xdr::Writer w;
    vxi11::encode(w, vxi11::DeviceReadParms{1, 1024, 2000, 0, vxi11::flagTermCharSet, '\n'});
    // Every prefix of the encoded arguments, from empty to one byte short, must fail to decode
    // instead of reading past its end.
    for (std::size_t n = 0; n < w.bytes().size(); ++n) {
        xdr::Reader r(std::span<const uint8_t>(w.bytes().data(), n));
        vxi11::DeviceReadParms parms;
        EXPECT_FALSE(vxi11::decode(r, parms)) << n;
    }
    xdr::Reader r(w.bytes());
    vxi11::DeviceReadParms parms;
    ASSERT_TRUE(vxi11::decode(r, parms));
    EXPECT_EQ(parms.termChar, '\n');
    EXPECT_EQ(parms.requestSize, 1024u);
}

TEST(Vxi11, PortmapperMappingRoundTrips) {
    xdr::Writer w;
    // The mapping is program, version, protocol and port; the decode must give the program back,
    // and protocolTcp must come back as 6.
    portmap::encode(w, {vxi11::coreProgram, 1, portmap::protocolTcp, 0});
    xdr::Reader r(w.bytes());
    portmap::Mapping m;
    ASSERT_TRUE(portmap::decode(r, m));
    EXPECT_EQ(m.program, vxi11::coreProgram);
    EXPECT_EQ(m.protocol, 6u);
}

}  // namespace
