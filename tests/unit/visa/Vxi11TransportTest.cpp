// The VXI-11 transport against a scripted portmapper and core channel on the loopback.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "Cancellation.h"
#include "LoopbackPeer.h"
#include "lan/Vxi11Transport.h"
#include "proto/OncRpc.h"
#include "proto/RpcRecord.h"
#include "proto/Vxi11.h"

namespace vantrelvisa {
namespace {

namespace rpc = kestrova::proto::rpc;
namespace xdr = kestrova::proto::xdr;
namespace vxi11 = kestrova::proto::vxi11;
namespace portmap = kestrova::proto::portmap;
using kestrova::proto::DecodeStatus;
using test::LoopbackPeer;

// One call as the peer received it: the decoded header, the whole record, and the offset where the
// header ended. arguments() returns a fresh reader past the header each time, so the arguments can
// be decoded more than once.
struct Call {
    rpc::CallHeader header;
    std::vector<uint8_t> record;
    size_t argumentsAt = 0;
    xdr::Reader arguments() const {
        xdr::Reader reader(record);
        reader.skip(argumentsAt);
        return reader;
    }
};

// Reads one complete RPC record from `fd` and decodes its call header. It returns false when the
// socket closes or fails (n <= 0), when the record is malformed, or when the header does not
// decode. Records longer than 1 << 22 bytes are not accepted by the assembler.
bool receiveCall(test::PeerSocket fd, Call& call) {
    rpc::RecordAssembler assembler(1 << 22);
    uint8_t byte[4096];
    for (;;) {
        // The bytes are looked at first (the true argument); only what the assembler consumed is
        // then taken off the socket below, so bytes of a following record stay queued for the next
        // receiveCall.
        long n = test::receiveBytes(fd, byte, sizeof byte, true);
        if (n <= 0) return false;
        auto fed = assembler.feed(std::span<const uint8_t>(byte, static_cast<size_t>(n)));
        test::readExact(fd, byte, fed.consumed);
        if (fed.status == DecodeStatus::complete) break;
        if (fed.status != DecodeStatus::needMore) return false;
    }
    // The record is copied out of the assembler so that `call` stays valid after the assembler
    // goes out of scope.
    call.record.assign(assembler.record().begin(), assembler.record().end());
    xdr::Reader reader(call.record);
    if (rpc::decodeCallHeader(reader, call.header) != DecodeStatus::complete) return false;
    // Kept so arguments() and the tests can re-read the arguments from the stored record.
    call.argumentsAt = reader.position();
    return true;
}

// Sends an accepted reply; `fragments` > 1 splits the record.
void reply(test::PeerSocket fd, uint32_t xid, const std::vector<uint8_t>& results,
           int fragments = 1) {
    // The body is an accepted-success reply header followed by the caller's already encoded
    // results.
    xdr::Writer writer;
    rpc::encodeAcceptedReplyHeader(writer, xid, rpc::AcceptStat::success);
    std::vector<uint8_t> body = writer.take();
    body.insert(body.end(), results.begin(), results.end());
    size_t at = 0;
    for (int i = 0; i < fragments; ++i) {
        // Every fragment but the last gets body.size() / fragments bytes; the last takes the
        // remainder and carries the last-fragment bit. For a 40-byte body and 3 fragments that is
        // 13, 13 and 14.
        size_t length = i + 1 == fragments ? body.size() - at : body.size() / fragments;
        auto mark = rpc::encodeRecordMark(static_cast<uint32_t>(length), i + 1 == fragments);
        test::writeAll(fd, mark.data(), mark.size());
        test::writeAll(fd, body.data() + at, length);
        at += length;
    }
}

// Encodes device_read results: the error code, the reason bits and the data. The span views
// `data`, which outlives the encode.
std::vector<uint8_t> readReply(int32_t error, int32_t reason, const std::string& data) {
    xdr::Writer w;
    vxi11::DeviceReadResp response;
    response.error = error;
    response.reason = reason;
    response.data = std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    vxi11::encode(w, response);
    return w.take();
}

// A portmapper that answers one GETPORT with `port`.
void servePortmapper(LoopbackPeer& p, uint32_t port) {
    // Any program other than the core channel is answered with port 0, which the transport has to
    // treat as nothing registered. If the accept or the call fails, nothing is answered and the
    // peer just returns.
    test::PeerSocket fd = p.accept();
    Call call;
    if (fd == test::kNoPeerSocket || !receiveCall(fd, call)) return;
    xdr::Reader reader = call.arguments();
    portmap::Mapping mapping;
    portmap::decode(reader, mapping);
    xdr::Writer w;
    w.putUint32(mapping.program == vxi11::coreProgram ? port : 0);
    reply(fd, call.header.xid, w.bytes());
}

// Accepts the core channel and answers create_link; returns the connection.
test::PeerSocket acceptLink(LoopbackPeer& p, uint32_t maxRecvSize, std::string* device = nullptr,
                            int32_t error = 0, uint32_t abortPort = 0) {
    // Answers create_link with link id 42, the given error, abort port and maxRecvSize. The tests
    // check lid 42 in later calls. The connection is returned so the caller can go on serving the
    // core channel on it; on failure it returns kNoPeerSocket.
    test::PeerSocket fd = p.accept();
    Call call;
    if (fd == test::kNoPeerSocket || !receiveCall(fd, call)) return test::kNoPeerSocket;
    xdr::Reader reader = call.arguments();
    vxi11::CreateLinkParms parms;
    vxi11::decode(reader, parms);
    if (device) *device = parms.device;
    xdr::Writer w;
    vxi11::encode(w, vxi11::CreateLinkResp{error, 42, abortPort, maxRecvSize});
    reply(fd, call.header.xid, w.bytes());
    return fd;
}

ViStatus openVia(const LoopbackPeer& portmapper, std::unique_ptr<Transport>& transport,
                 const char* device = "inst0") {
    ResourceName name;
    EXPECT_EQ(parseResourceName(std::string("TCPIP::127.0.0.1::") + device + "::INSTR", name),
              VI_SUCCESS);
    return Vxi11Transport::openVia(name, portmapper.port(),
                                   Deadline::after(std::chrono::seconds(5)), transport);
}

// The deadline given to each transport call whose peer answers promptly.
Deadline soon() {
    return Deadline::after(std::chrono::milliseconds(2000));
}

// maxRecvSize 4 from create_link makes the 10 bytes go out as three device_write calls of 4, 4 and
// 2 bytes. END is set only on the last one, and every call carries link 42.
TEST(Vxi11Transport, WritesInPiecesOfMaxRecvSizeWithEndOnlyOnTheLast) {
    std::promise<std::vector<vxi11::DeviceWriteParms>> seen;
    std::string device;
    // Each record is kept because the decoded write data may refer into it, and call.record is
    // overwritten by the next receiveCall. When `keep` grows, moving the inner vectors leaves
    // their buffers in place.
    std::vector<std::vector<uint8_t>> keep;
    LoopbackPeer core([&](LoopbackPeer& p) {
        test::PeerSocket fd = acceptLink(p, 4, &device);
        std::vector<vxi11::DeviceWriteParms> writes;
        Call call;
        while (writes.size() < 3 && receiveCall(fd, call)) {
            keep.push_back(call.record);
            xdr::Reader reader(keep.back());
            reader.skip(call.argumentsAt);
            vxi11::DeviceWriteParms parms;
            // Caps the accepted write data at 1 << 20 bytes.
            vxi11::decode(reader, parms, 1 << 20);
            writes.push_back(parms);
            xdr::Writer w;
            vxi11::encode(w, vxi11::DeviceWriteResp{0, static_cast<uint32_t>(parms.data.size())});
            reply(fd, call.header.xid, w.bytes());
        }
        // Set after three writes or when the connection ends, so a short count shows up in the
        // size check below.
        seen.set_value(writes);
    });
    LoopbackPeer portmapper([&](LoopbackPeer& p) { servePortmapper(p, core.port()); });
    std::unique_ptr<Transport> transport;
    ASSERT_EQ(openVia(portmapper, transport, "inst3"), VI_SUCCESS);
    size_t written = 0;
    ASSERT_EQ(
        transport->write(reinterpret_cast<const uint8_t*>("0123456789"), 10, true, soon(), written),
        VI_SUCCESS);
    EXPECT_EQ(written, 10u);
    // Bounded: a peer still waiting for a write fails the test instead of hanging it (the
    // transport, destroyed first, then ends the peer's read).
    auto heard = seen.get_future();
    ASSERT_EQ(heard.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    auto writes = heard.get();
    EXPECT_EQ(device, "inst3");
    ASSERT_EQ(writes.size(), 3u);
    const char* pieces[] = {"0123", "4567", "89"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::string(writes[i].data.begin(), writes[i].data.end()), pieces[i]);
        EXPECT_EQ(writes[i].lid, 42);
        EXPECT_EQ(writes[i].flags & vxi11::flagEnd, i == 2 ? vxi11::flagEnd : 0) << i;
        // Checked to stay above 1000, which the 2000 ms deadline from soon() leaves room for.
        EXPECT_GT(writes[i].ioTimeout, 1000u);
    }
}

// Four replies make up one 8-byte message. A stale reply comes first and must be skipped by its
// xid. Then "abc" comes with no reason bit, "def" with the request-count reason in three
// fragments, and "gh" with END. The transport must keep issuing device_read until END.
TEST(Vxi11Transport, ReadsUntilEndAcrossPiecesFragmentsAndStaleReplies) {
    LoopbackPeer core([](LoopbackPeer& p) {
        test::PeerSocket fd = acceptLink(p, 1024);
        Call call;
        // No reason bit: more follows. A late reply to an old call is skipped by its xid.
        receiveCall(fd, call);
        // xid - 5 stands in for an answer to an earlier call; it is sent ahead of the real reply
        // on the same connection.
        reply(fd, call.header.xid - 5, readReply(0, vxi11::reasonEnd, "stale"));
        reply(fd, call.header.xid, readReply(0, 0, "abc"));
        receiveCall(fd, call);
        // Three record fragments test that the transport reassembles a reply before decoding it.
        reply(fd, call.header.xid, readReply(0, vxi11::reasonRequestCount, "def"), 3);
        receiveCall(fd, call);
        reply(fd, call.header.xid, readReply(0, vxi11::reasonEnd, "gh"));
    });
    LoopbackPeer portmapper([&](LoopbackPeer& p) { servePortmapper(p, core.port()); });
    std::unique_ptr<Transport> transport;
    ASSERT_EQ(openVia(portmapper, transport), VI_SUCCESS);
    uint8_t buffer[8];
    size_t count = 0;
    ReadEnd why;
    // The message ends exactly where the buffer does: that is END, not a full buffer.
    ASSERT_EQ(transport->read(buffer, sizeof buffer, {}, soon(), count, why), VI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "abcdefgh");
    EXPECT_EQ(why, ReadEnd::end);
}

// Some devices answer device_read with the whole reply whatever the request size said. The
// caller gets at most what it asked for, the rest comes with the next reads of the same
// message without asking the device again, and a new write drops what is left.
TEST(Vxi11Transport, ReplyLongerThanTheRequestIsHandedOutOverTheNextReads) {
    // 5001 bytes, far more than the first read's request size of 100.
    const std::string first = std::string(5000, 'a') + "\n";
    std::promise<std::vector<uint32_t>> requested;  // requestSize of every device_read
    LoopbackPeer core([&](LoopbackPeer& p) {
        test::PeerSocket fd = acceptLink(p, 1024);
        std::vector<uint32_t> sizes;
        Call call;
        int reads = 0;
        const std::string replies[] = {first, "second\n", "third\n"};
        while (reads < 3 && receiveCall(fd, call)) {
            // Writes are answered (count 2, the length of "q\n") but are not counted as reads; the
            // loop ends after the third device_read.
            if (call.header.procedure == static_cast<uint32_t>(vxi11::Procedure::deviceWrite)) {
                xdr::Writer w;
                vxi11::encode(w, vxi11::DeviceWriteResp{0, 2});
                reply(fd, call.header.xid, w.bytes());
                continue;
            }
            xdr::Reader reader = call.arguments();
            vxi11::DeviceReadParms parms;
            vxi11::decode(reader, parms);
            sizes.push_back(parms.requestSize);
            // Every reply carries END and the whole text, whatever requestSize asked for.
            reply(fd, call.header.xid, readReply(0, vxi11::reasonEnd, replies[reads++]));
        }
        requested.set_value(sizes);
    });
    LoopbackPeer portmapper([&](LoopbackPeer& p) { servePortmapper(p, core.port()); });
    std::unique_ptr<Transport> transport;
    ASSERT_EQ(openVia(portmapper, transport), VI_SUCCESS);
    std::vector<uint8_t> buffer(3000);
    size_t count = 0;
    ReadEnd why{};
    // Sizes of the reads in turn and what each must give: the last part carries the END the
    // device sent with the whole reply.
    const struct {
        size_t capacity;
        size_t count;
        ReadEnd why;
    } reads[] = {
        {100, 100, ReadEnd::maxCount}, {2000, 2000, ReadEnd::maxCount}, {3000, 2901, ReadEnd::end}};
    std::string got;
    for (const auto& step : reads) {
        ASSERT_EQ(transport->read(buffer.data(), step.capacity, {}, soon(), count, why), VI_SUCCESS)
            << step.capacity;
        EXPECT_EQ(count, step.count) << step.capacity;
        EXPECT_EQ(why, step.why) << step.capacity;
        got.append(reinterpret_cast<char*>(buffer.data()), count);
    }
    EXPECT_EQ(got, first);
    // Part of a generous reply read, then a new query: the old reply's rest is dropped.
    ASSERT_EQ(transport->read(buffer.data(), 3, {}, soon(), count, why), VI_SUCCESS);
    // A new device_read with requestSize 3 returns "second\n"; only "sec" fits, so the read ends
    // on maxCount and "ond\n" is held back.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), count), "sec");
    EXPECT_EQ(why, ReadEnd::maxCount);
    size_t written = 0;
    ASSERT_EQ(transport->write(reinterpret_cast<const uint8_t*>("q\n"), 2, true, soon(), written),
              VI_SUCCESS);
    // After the write, the held "ond\n" is gone and a fresh device_read of 100 brings "third\n".
    ASSERT_EQ(transport->read(buffer.data(), 100, {}, soon(), count, why), VI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), count), "third\n");
    EXPECT_EQ(why, ReadEnd::end);
    auto sizes = requested.get_future();
    ASSERT_EQ(sizes.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    // One request each for the first message, "second\n" and "third\n"; the held-back parts cost
    // no extra call.
    EXPECT_EQ(sizes.get(), (std::vector<uint32_t>{100, 3, 100}));
}

// Remote enable over a LAN link: the modes that assert REN put the device in remote
// (device_remote), the others send it to local (device_local); the device's refusal is
// the caller's status.
TEST(Vxi11Transport, RemoteEnableModesBecomeDeviceRemoteOrDeviceLocal) {
    // The peer answers the first seven calls with no error and the eighth with
    // operationNotSupported. It records each procedure number in order.
    std::promise<std::vector<uint32_t>> heard;
    LoopbackPeer core([&](LoopbackPeer& p) {
        test::PeerSocket fd = acceptLink(p, 1024);
        std::vector<uint32_t> procedures;
        Call call;
        while (procedures.size() < 8 && receiveCall(fd, call)) {
            procedures.push_back(call.header.procedure);
            xdr::Writer w;
            // The last call is refused as a device without local controls would.
            vxi11::encodeError(w, procedures.size() == 8 ? vxi11::Error::operationNotSupported
                                                         : vxi11::Error::none);
            reply(fd, call.header.xid, w.bytes());
        }
        heard.set_value(procedures);
    });
    LoopbackPeer portmapper([&](LoopbackPeer& p) { servePortmapper(p, core.port()); });
    std::unique_ptr<Transport> transport;
    ASSERT_EQ(openVia(portmapper, transport), VI_SUCCESS);
    // Procedure numbers the seven cases are expected to send, in the order given.
    const uint32_t remote = static_cast<uint32_t>(vxi11::Procedure::deviceRemote);
    const uint32_t local = static_cast<uint32_t>(vxi11::Procedure::deviceLocal);
    const struct {
        uint16_t mode;
        uint32_t procedure;
    } cases[] = {{VI_GPIB_REN_DEASSERT, local},     {VI_GPIB_REN_ASSERT, remote},
                 {VI_GPIB_REN_DEASSERT_GTL, local}, {VI_GPIB_REN_ASSERT_ADDRESS, remote},
                 {VI_GPIB_REN_ASSERT_LLO, remote},  {VI_GPIB_REN_ASSERT_ADDRESS_LLO, remote},
                 {VI_GPIB_REN_ADDRESS_GTL, local}};
    // The seven modes: those that assert REN must send device_remote, the others device_local.
    for (const auto& c : cases) EXPECT_EQ(transport->gpibControlRen(c.mode, soon()), VI_SUCCESS);
    // The eighth call is the one the peer refuses; the refusal comes back as VI_ERROR_NSUP_OPER.
    EXPECT_EQ(transport->gpibControlRen(VI_GPIB_REN_ADDRESS_GTL, soon()), VI_ERROR_NSUP_OPER);
    auto procedures = heard.get_future();
    ASSERT_EQ(procedures.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto sent = procedures.get();
    ASSERT_EQ(sent.size(), 8u);
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(sent[i], cases[i].procedure) << "mode " << cases[i].mode;
}

// A server that rebooted behind a connection it kept open has forgotten the link and
// answers every call with error 4 (invalid link): the session is lost, not a success and not
// a hang.
TEST(Vxi11Transport, ServerThatForgotTheLinkAcrossARebootIsConnectionLost) {
    // Every one of the three calls (write, read, clear) is answered with invalidLink. The results
    // are padded so each still decodes: a size word for device_write, and a reason plus an empty
    // data length for device_read. Any other procedure gets the error word alone.
    LoopbackPeer core([](LoopbackPeer& p) {
        test::PeerSocket fd = acceptLink(p, 1024);
        Call call;
        for (int i = 0; i < 3 && receiveCall(fd, call); ++i) {
            xdr::Writer w;
            w.putInt32(static_cast<int32_t>(vxi11::Error::invalidLink));
            if (call.header.procedure == static_cast<uint32_t>(vxi11::Procedure::deviceWrite)) {
                w.putUint32(0);
            } else if (call.header.procedure ==
                       static_cast<uint32_t>(vxi11::Procedure::deviceRead)) {
                w.putInt32(0);
                w.putUint32(0);
            }
            reply(fd, call.header.xid, w.bytes());
        }
    });
    LoopbackPeer portmapper([&](LoopbackPeer& p) { servePortmapper(p, core.port()); });
    std::unique_ptr<Transport> transport;
    ASSERT_EQ(openVia(portmapper, transport), VI_SUCCESS);
    size_t written = 0;
    EXPECT_EQ(
        transport->write(reinterpret_cast<const uint8_t*>("*idn?\n"), 6, true, soon(), written),
        VI_ERROR_CONN_LOST);
    uint8_t buffer[16];
    size_t count = 0;
    ReadEnd why{};
    EXPECT_EQ(transport->read(buffer, sizeof buffer, {}, soon(), count, why), VI_ERROR_CONN_LOST);
    // clear is the third call; like write and read it reports the lost session rather than
    // success.
    EXPECT_EQ(transport->clear(soon()), VI_ERROR_CONN_LOST);
}

// The first reply gives "par" without a reason bit, so the transport asks again. The second reply
// carries error code 15. The read must report VI_ERROR_TMO yet keep the 3 bytes already received
// in count.
TEST(Vxi11Transport, DeviceTimeoutKeepsWhatWasRead) {
    LoopbackPeer core([](LoopbackPeer& p) {
        test::PeerSocket fd = acceptLink(p, 1024);
        Call call;
        receiveCall(fd, call);
        reply(fd, call.header.xid, readReply(0, 0, "par"));
        receiveCall(fd, call);
        reply(fd, call.header.xid, readReply(15, 0, ""));
    });
    LoopbackPeer portmapper([&](LoopbackPeer& p) { servePortmapper(p, core.port()); });
    std::unique_ptr<Transport> transport;
    ASSERT_EQ(openVia(portmapper, transport), VI_SUCCESS);
    uint8_t buffer[8];
    size_t count = 0;
    ReadEnd why;
    EXPECT_EQ(transport->read(buffer, sizeof buffer, {}, soon(), count, why), VI_ERROR_TMO);
    EXPECT_EQ(count, 3u);
}

// Two ways an open fails. In the first, the portmapper reports port 0 for the core program. In the
// second, create_link for inst9 answers with error code 3. Both must come back as
// VI_ERROR_RSRC_NFOUND.
TEST(Vxi11Transport, OpenFailsWhenNothingIsRegisteredOrTheDeviceIsUnknown) {
    {
        LoopbackPeer portmapper([](LoopbackPeer& p) { servePortmapper(p, 0); });
        std::unique_ptr<Transport> transport;
        EXPECT_EQ(openVia(portmapper, transport), VI_ERROR_RSRC_NFOUND);
    }
    {
        LoopbackPeer core([](LoopbackPeer& p) { acceptLink(p, 1024, nullptr, 3); });
        LoopbackPeer portmapper([&](LoopbackPeer& p) { servePortmapper(p, core.port()); });
        std::unique_ptr<Transport> transport;
        EXPECT_EQ(openVia(portmapper, transport, "inst9"), VI_ERROR_RSRC_NFOUND);
    }
}

// viTerminate on a read the device is still working on: the read ends at once, and the
// device hears device_abort for the link on the abort channel it named.
TEST(Vxi11Transport, InterruptSendsDeviceAbortOnTheAbortChannel) {
    // The abort peer reports the procedure and link of the first call it receives. {0, -1} is
    // reported when the call does not arrive or belongs to another program, which fails the final
    // check.
    std::promise<std::pair<uint32_t, int32_t>> heard;  // procedure and link of the abort
    LoopbackPeer abortChannel([&](LoopbackPeer& p) {
        test::PeerSocket fd = p.accept();
        Call call;
        if (fd == test::kNoPeerSocket || !receiveCall(fd, call) ||
            call.header.program != vxi11::asyncProgram) {
            heard.set_value({0, -1});
            return;
        }
        xdr::Reader reader = call.arguments();
        int32_t lid = -1;
        reader.getInt32(lid);
        heard.set_value({call.header.procedure, lid});
        xdr::Writer w;
        vxi11::encodeError(w, vxi11::Error::none);
        reply(fd, call.header.xid, w.bytes());
    });
    LoopbackPeer core([&](LoopbackPeer& p) {
        // The create_link reply names the abort peer's port as the abort channel.
        test::PeerSocket fd = acceptLink(p, 1024, nullptr, 0, abortChannel.port());
        Call read;
        receiveCall(fd, read);  // and never answer it
    });
    LoopbackPeer portmapper([&](LoopbackPeer& p) { servePortmapper(p, core.port()); });
    std::unique_ptr<Transport> transport;
    ASSERT_EQ(openVia(portmapper, transport), VI_SUCCESS);
    Cancellation cancellation;
    ASSERT_EQ(cancellation.beginCall(), VI_SUCCESS);
    uint8_t buffer[16];
    size_t count = 0;
    ReadEnd why{};
    // The read runs on its own thread with a ten-second deadline tied to `cancellation`. The core
    // peer never answers, so only the cancellation can end the read early.
    auto pending = std::async(std::launch::async, [&] {
        return transport->read(
            buffer, sizeof buffer, {},
            Deadline::after(std::chrono::seconds(10)).cancellableBy(&cancellation), count, why);
    });
    // Confirms the read is actually blocked before it is cancelled.
    ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // The call is terminated first and the device interrupted after; the read must then end within
    // two seconds with VI_ERROR_ABORT.
    cancellation.terminate();
    transport->interruptDevice();
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(pending.get(), VI_ERROR_ABORT);
    auto abort = heard.get_future();
    ASSERT_EQ(abort.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(abort.get(), (std::pair<uint32_t, int32_t>{1, 42}));  // device_abort, lid 42
}

// The core peer closes every connection right after create_link. A read with no deadline must
// still end, with VI_ERROR_CONN_LOST.
TEST(Vxi11Transport, ServerGoingAwayIsConnectionLost) {
    LoopbackPeer core([](LoopbackPeer& p) {
        acceptLink(p, 1024);
        p.closeAll();
    });
    LoopbackPeer portmapper([&](LoopbackPeer& p) { servePortmapper(p, core.port()); });
    std::unique_ptr<Transport> transport;
    ASSERT_EQ(openVia(portmapper, transport), VI_SUCCESS);
    uint8_t buffer[8];
    size_t count = 0;
    ReadEnd why;
    EXPECT_EQ(transport->read(buffer, sizeof buffer, {}, Deadline::never(), count, why),
              VI_ERROR_CONN_LOST);
}

// A device that answers every device_read at once with no bytes and no reason bit ("more
// follows") until the test ends, or for ten seconds at most.
void answerEmptyForever(LoopbackPeer& p) {
    // The loop ends when the peer is stopping, after ten seconds, or when the connection ends;
    // whichever comes first stops the empty replies.
    test::PeerSocket fd = acceptLink(p, 1024);
    Call call;
    auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!p.stopping() && std::chrono::steady_clock::now() < giveUp && receiveCall(fd, call))
        reply(fd, call.header.xid, readReply(0, 0, ""));
}

// Empty replies without END would otherwise keep the read looping. The 300 ms deadline must end it
// with VI_ERROR_TMO and nothing read.
TEST(Vxi11Transport, EmptyRepliesWithoutEndEndTheReadAtItsDeadline) {
    LoopbackPeer core(answerEmptyForever);
    LoopbackPeer portmapper([&](LoopbackPeer& p) { servePortmapper(p, core.port()); });
    std::unique_ptr<Transport> transport;
    ASSERT_EQ(openVia(portmapper, transport), VI_SUCCESS);
    uint8_t buffer[100];
    size_t count = 0;
    ReadEnd why;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(transport->read(buffer, sizeof buffer, {},
                              Deadline::after(std::chrono::milliseconds(300)), count, why),
              VI_ERROR_TMO);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(count, 0u);
    // Generous: the machine may be loaded. Without the check the read runs until the
    // device gives up after ten seconds.
    EXPECT_LT(took, std::chrono::milliseconds(300 + 2500));
}

}  // namespace
}  // namespace vantrelvisa
