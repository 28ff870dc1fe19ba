// The HiSLIP transport against a scripted server on the loopback.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "LoopbackPeer.h"
#include "lan/HislipTransport.h"

namespace vantrelvisa {
namespace {

namespace hislip = kestrova::proto::hislip;
using hislip::MessageType;
using test::LoopbackPeer;

// One HiSLIP message as the server saw it: the decoded header plus its payload.
struct Message {
    hislip::Header header;
    std::string payload;
    MessageType type() const { return header.messageType(); }
};

// Reads the fixed-size header, decodes it with a 1 MiB payload cap, then reads exactly the
// announced payload. It returns false on a short read or a header that does not decode completely.
bool receive(test::PeerSocket fd, Message& message) {
    uint8_t head[hislip::headerSize];
    if (!test::readExact(fd, head, sizeof head)) return false;
    auto decoded = hislip::decodeHeader(head, 1 << 20);
    if (decoded.status != kestrova::proto::DecodeStatus::complete) return false;
    message.header = decoded.header;
    message.payload.resize(decoded.header.payloadLength);
    return test::readExact(fd, message.payload.data(), message.payload.size());
}

// Encodes and writes one whole message in a single writeAll call.
void send(test::PeerSocket fd, MessageType type, uint8_t control, uint32_t parameter,
          const std::string& payload = {}) {
    test::writeAll(fd, hislip::encodeMessage(type, control, parameter, payload));
}

// The sockets start as kNoPeerSocket, so a handshake that stops early leaves the unopened ones
// unset.
struct Channels {
    test::PeerSocket sync = test::kNoPeerSocket;
    test::PeerSocket async = test::kNoPeerSocket;
    std::string subAddress;
};

// Accepts both channels and answers the opening exchange, offering `serverMax` bytes.
Channels handshake(LoopbackPeer& peer, uint64_t serverMax) {
    // The handshake walks the opening exchange in order, and any failed receive returns with the
    // later fields still unset.
    Channels channels;
    Message message;
    channels.sync = peer.accept();
    if (!receive(channels.sync, message)) return channels;
    // The Initialize payload is the client's sub-address, kept so a test can check it.
    channels.subAddress = message.payload;
    // The response carries the protocol version and session id 7, which the client must repeat
    // when it opens the asynchronous channel.
    send(channels.sync, MessageType::initializeResponse, 0,
         hislip::initializeResponseParameter(hislip::protocolVersion, 7));
    channels.async = peer.accept();
    // The second connection counts only if its AsyncInitialize names session 7.
    if (!receive(channels.async, message) || message.header.parameter != 7) return channels;
    send(channels.async, MessageType::asyncInitializeResponse, 0, 0x5349);
    // The client's maximum-message-size request is answered with serverMax, which caps the payload
    // of each message the client then sends.
    if (!receive(channels.async, message)) return channels;
    auto size = hislip::encodeSize(serverMax);
    send(channels.async, MessageType::asyncMaximumMessageSizeResponse, 0, 0,
         std::string(size.begin(), size.end()));
    return channels;
}

std::unique_ptr<Transport> openTransport(LoopbackPeer& peer) {
    ResourceName name;
    // The sub-address "hislip3" is followed by the loopback peer's port after the comma.
    std::string text = "TCPIP0::127.0.0.1::hislip3," + std::to_string(peer.port()) + "::INSTR";
    // EXPECT rather than ASSERT, so a failure still returns, and the caller's ASSERT_TRUE on the
    // null transport stops the test.
    EXPECT_EQ(parseResourceName(text, name), VI_SUCCESS);
    std::unique_ptr<Transport> transport;
    EXPECT_EQ(HislipTransport::open(name, OpenSettings{}, Deadline::after(std::chrono::seconds(5)),
                                    transport),
              VI_SUCCESS);
    return transport;
}

Deadline soon() {
    // Two seconds per call, short enough that a hung exchange fails the test instead of stalling
    // it.
    return Deadline::after(std::chrono::milliseconds(2000));
}

TEST(HislipTransport, SplitsWritesAtTheServersSizeAndNumbersMessages) {
    std::promise<std::vector<Message>> seen;
    LoopbackPeer peer([&seen](LoopbackPeer& p) {
        // The server allows headerSize + 4 bytes per message, so each message carries at most four
        // payload bytes.
        Channels c = handshake(p, hislip::headerSize + 4);
        std::vector<Message> messages;
        Message m;
        // A ten-byte write, a response, then a one-byte write.
        for (int i = 0; i < 3 && receive(c.sync, m); ++i) messages.push_back(m);
        // Answers the last data message's id, so the read that follows takes a whole reply ending
        // in END.
        send(c.sync, MessageType::dataEnd, 0, messages.back().header.parameter, "ok\n");
        if (receive(c.sync, m)) messages.push_back(m);
        // The sub-address travels back as a fifth, header-less entry so the main thread can check
        // it.
        messages.push_back(Message{{}, c.subAddress});
        seen.set_value(messages);
    });
    auto transport = openTransport(peer);
    ASSERT_TRUE(transport);
    size_t written = 0;
    ASSERT_EQ(
        transport->write(reinterpret_cast<const uint8_t*>("0123456789"), 10, true, soon(), written),
        VI_SUCCESS);
    EXPECT_EQ(written, 10u);
    uint8_t buffer[16];
    size_t count = 0;
    ReadEnd why;
    ASSERT_EQ(transport->read(buffer, sizeof buffer, {}, soon(), count, why), VI_SUCCESS);
    EXPECT_EQ(why, ReadEnd::end);
    ASSERT_EQ(transport->write(reinterpret_cast<const uint8_t*>("X"), 1, true, soon(), written),
              VI_SUCCESS);

    // Blocks until the server thread has recorded every message.
    auto messages = seen.get_future().get();
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[4].payload, "hislip3");  // the sub-address sent with Initialize
    const MessageType types[] = {MessageType::data, MessageType::data, MessageType::dataEnd,
                                 MessageType::dataEnd};
    const char* payloads[] = {"0123", "4567", "89", "X"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(messages[i].type(), types[i]) << i;
        EXPECT_EQ(messages[i].payload, payloads[i]) << i;
        // Ids step by two from firstMessageId, once for each message. The ten-byte write uses
        // three (offsets 0, 2, 4), and "X" gets offset 6.
        EXPECT_EQ(messages[i].header.parameter, hislip::firstMessageId + 2u * i) << i;
    }
    // RMT-delivered goes with the first message after a whole response was read, only then.
    EXPECT_EQ(messages[0].header.controlCode, 0);
    // The first message follows no read reply, so its control code is 0. "X" is the first message
    // after the reply was read to END, so it carries 1.
    EXPECT_EQ(messages[3].header.controlCode, 1);
}

TEST(HislipTransport, ReadsJoinPiecesDropStaleAnswersAndKeepEndOnABoundary) {
    LoopbackPeer peer([](LoopbackPeer& p) {
        Channels c = handshake(p, 1 << 20);
        Message m;
        receive(c.sync, m);
        uint32_t id = m.header.parameter;
        // An answer to an older message, then the real one in two messages and two sends.
        send(c.sync, MessageType::dataEnd, 0, id - 2, "stale\n");
        send(c.sync, MessageType::data, 0, id, "abcd");
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        auto tail = hislip::encodeMessage(MessageType::dataEnd, 0, id, std::string("efgh"));
        // The DataEnd goes out in two writes 20 ms apart, cut after ten bytes, so the client must
        // join a message that arrives in pieces.
        test::writeAll(c.sync, tail.data(), 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        test::writeAll(c.sync, tail.data() + 10, tail.size() - 10);
    });
    auto transport = openTransport(peer);
    ASSERT_TRUE(transport);
    size_t written = 0;
    ASSERT_EQ(transport->write(reinterpret_cast<const uint8_t*>("q?\n"), 3, true, soon(), written),
              VI_SUCCESS);
    uint8_t buffer[8];
    size_t count = 0;
    ReadEnd why;
    // Exactly eight bytes: the buffer fills on the last byte of DataEnd, which is the end.
    ASSERT_EQ(transport->read(buffer, sizeof buffer, {}, soon(), count, why), VI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "abcdefgh");
    EXPECT_EQ(why, ReadEnd::end);
}

TEST(HislipTransport, TermCharStopsInsideAMessageAndTheRestFollows) {
    LoopbackPeer peer([](LoopbackPeer& p) {
        Channels c = handshake(p, 1 << 20);
        Message m;
        receive(c.sync, m);
        send(c.sync, MessageType::dataEnd, 0, m.header.parameter, "a;b;c");
    });
    auto transport = openTransport(peer);
    ASSERT_TRUE(transport);
    size_t written = 0;
    ASSERT_EQ(transport->write(reinterpret_cast<const uint8_t*>("q?\n"), 3, true, soon(), written),
              VI_SUCCESS);
    // Enables stopping at ';' for the reads that pass these settings.
    ReadSettings settings{true, ';'};
    uint8_t buffer[16];
    size_t count = 0;
    ReadEnd why;
    ASSERT_EQ(transport->read(buffer, sizeof buffer, settings, soon(), count, why), VI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "a;");
    EXPECT_EQ(why, ReadEnd::termChar);
    // Room for one byte stops after "b" with maxCount, before its ';' could end the read.
    ASSERT_EQ(transport->read(buffer, 1, settings, soon(), count, why), VI_SUCCESS);
    EXPECT_EQ(why, ReadEnd::maxCount);
    // Empty settings turn the terminator off, so the rest ";c" reads up to END.
    ASSERT_EQ(transport->read(buffer, sizeof buffer, {}, soon(), count, why), VI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), ";c");
    EXPECT_EQ(why, ReadEnd::end);
}

TEST(HislipTransport, DeviceClearHandshakeResetsMessageIds) {
    std::promise<std::vector<Message>> seen;
    LoopbackPeer peer([&seen](LoopbackPeer& p) {
        Channels c = handshake(p, 1 << 20);
        std::vector<Message> messages;
        Message m;
        // The first write is taken but not recorded, since m is overwritten by the next receive.
        receive(c.sync, m);  // a write before the clear
        receive(c.async, m);
        messages.push_back(m);
        send(c.async, MessageType::asyncDeviceClearAcknowledge, 0, 0);
        receive(c.sync, m);
        messages.push_back(m);
        // Output still queued from before the clear is skipped by the client.
        send(c.sync, MessageType::dataEnd, 0, 0xFFFFFF00, "old\n");
        send(c.sync, MessageType::deviceClearAcknowledge, 0, 0);
        receive(c.sync, m);
        messages.push_back(m);
        seen.set_value(messages);
    });
    auto transport = openTransport(peer);
    ASSERT_TRUE(transport);
    size_t written = 0;
    ASSERT_EQ(transport->write(reinterpret_cast<const uint8_t*>("a\n"), 2, true, soon(), written),
              VI_SUCCESS);
    ASSERT_EQ(transport->clear(soon()), VI_SUCCESS);
    ASSERT_EQ(transport->write(reinterpret_cast<const uint8_t*>("b\n"), 2, true, soon(), written),
              VI_SUCCESS);
    auto messages = seen.get_future().get();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].type(), MessageType::asyncDeviceClear);
    EXPECT_EQ(messages[1].type(), MessageType::deviceClearComplete);
    EXPECT_EQ(messages[1].header.controlCode, 0);  // synchronized mode requested
    // The first write after the clear starts numbering again from firstMessageId.
    EXPECT_EQ(messages[2].header.parameter, hislip::firstMessageId);
}

TEST(HislipTransport, ServiceRequestsAmongAsynchronousAnswersReachTheirListener) {
    LoopbackPeer peer([](LoopbackPeer& p) {
        Channels c = handshake(p, 1 << 20);
        Message m;
        // A request while nobody asks anything, then one between a query and its answer,
        // behind a message whose payload the reader must skip.
        send(c.async, MessageType::asyncServiceRequest, 0x40, 0);
        // Waits for the client's status query; another request and a 200000-byte error message
        // then come before the status answer, and the reader has to skip their payloads to reach
        // it.
        receive(c.async, m);
        send(c.async, MessageType::asyncServiceRequest, 0x40, 0);
        send(c.async, MessageType::error, 0, 0, std::string(200000, 'e'));
        send(c.async, MessageType::asyncStatusResponse, 0x50, 0);
        receive(c.async, m);
        send(c.async, MessageType::asyncDeviceClearAcknowledge, 0, 0);
        receive(c.sync, m);
        send(c.sync, MessageType::deviceClearAcknowledge, 0, 0);
        // Waits for one more message on the asynchronous channel before the server script ends.
        receive(c.async, m);
    });
    auto transport = openTransport(peer);
    ASSERT_TRUE(transport);
    std::atomic<int> requests{0};
    // The listener counts every service request, including the one the server sent before this
    // call.
    ASSERT_EQ(transport->startServiceRequests([&] { ++requests; }, soon()), VI_SUCCESS);
    uint16_t stb = 0;
    ASSERT_EQ(transport->readStatusByte(stb, soon()), VI_SUCCESS);
    // 0x50 is the control code of the status response, not of either service request.
    EXPECT_EQ(stb, 0x50);
    ASSERT_EQ(transport->clear(soon()), VI_SUCCESS);
    // Both requests reached the listener, the second from among the answers to the status query
    // and the clear.
    EXPECT_EQ(requests, 2);
    EXPECT_EQ(transport->close(soon()), VI_SUCCESS);
}

// Remote enable over HiSLIP: AsyncRemoteLocalControl with the mode as its request code and
// the last message id sent, and the call ends with the server's response.
TEST(HislipTransport, RemoteEnableIsAsyncRemoteLocalControl) {
    std::promise<std::vector<Message>> seen;
    LoopbackPeer peer([&seen](LoopbackPeer& p) {
        Channels c = handshake(p, 1 << 20);
        std::vector<Message> requests;
        Message m;
        if (receive(c.sync, m)) requests.push_back(m);  // a command first
        for (int i = 0; i < 2 && receive(c.async, m); ++i) {
            requests.push_back(m);
            // Each control request is answered at once, because the client's call only ends when
            // the response arrives.
            send(c.async, MessageType::asyncRemoteLocalResponse, 0, 0);
        }
        seen.set_value(requests);
    });
    auto transport = openTransport(peer);
    ASSERT_TRUE(transport);
    size_t written = 0;
    ASSERT_EQ(
        transport->write(reinterpret_cast<const uint8_t*>("*CLS\n"), 5, true, soon(), written),
        VI_SUCCESS);
    EXPECT_EQ(transport->gpibControlRen(VI_GPIB_REN_ASSERT_ADDRESS_LLO, soon()), VI_SUCCESS);
    EXPECT_EQ(transport->gpibControlRen(VI_GPIB_REN_DEASSERT_GTL, soon()), VI_SUCCESS);
    auto heard = seen.get_future();
    // A ten-second wait turns a server that never finishes into a test failure rather than a hang.
    ASSERT_EQ(heard.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const auto requests = heard.get();
    ASSERT_EQ(requests.size(), 3u);
    for (int i = 1; i < 3; ++i) {
        EXPECT_EQ(requests[i].type(), MessageType::asyncRemoteLocalControl) << i;
        // Both control requests carry the id of the command sent before them, the last id the
        // client used.
        EXPECT_EQ(requests[i].header.parameter, requests[0].header.parameter) << i;
    }
    EXPECT_EQ(requests[1].header.controlCode, VI_GPIB_REN_ASSERT_ADDRESS_LLO);
    EXPECT_EQ(requests[2].header.controlCode, VI_GPIB_REN_DEASSERT_GTL);
}

// Behaviours seen in HiSLIP servers nobody here wrote; each call gives a correct result by
// its deadline. The server script runs after the opening exchange; the client's calls
// describe what they got.
struct ThirdPartyServer {
    // Shown by SCOPED_TRACE when the case fails.
    const char* name;
    // Runs on the peer's thread with both channels open.
    std::function<void(Channels&)> server;
    // Runs on the test side against the opened transport and reduces what it got to a string for
    // comparison.
    std::function<std::string(Transport&)> client;
    std::string expected;
};

// On failure it gives "status N". Otherwise it gives the bytes read, with "<END>" appended when
// the read ended on END.
std::string readText(Transport& transport, size_t capacity, const Deadline& deadline) {
    std::string text(capacity, '\0');
    size_t count = 0;
    // Starts as maxCount, so no END marker appears unless the transport reports END.
    ReadEnd why = ReadEnd::maxCount;
    const ViStatus status =
        transport.read(reinterpret_cast<uint8_t*>(text.data()), capacity, {}, deadline, count, why);
    if (status != VI_SUCCESS) return "status " + std::to_string(status);
    text.resize(count);
    return text + (why == ReadEnd::end ? "<END>" : "");
}

std::string writeText(Transport& transport, const std::string& text) {
    size_t written = 0;
    const ViStatus status = transport.write(reinterpret_cast<const uint8_t*>(text.data()),
                                            text.size(), true, soon(), written);
    // Success adds nothing, so the outcome holds only the read when all goes well.
    return status == VI_SUCCESS ? "" : "write " + std::to_string(status) + " ";
}

TEST(HislipTransport, ThirdPartyServerBehavioursGiveBoundedCorrectResults) {
    // The payload is 3 MiB and 5 bytes, beyond the 1 MiB the client announced.
    const std::string big(3 * 1024 * 1024 + 5, 'b');
    const ThirdPartyServer cases[] = {
        {"an unasked message after every device clear",
         [](Channels& c) {
             Message m;
             receive(c.async, m);
             send(c.async, MessageType::asyncDeviceClearAcknowledge, 0, 0);
             receive(c.sync, m);
             send(c.sync, MessageType::deviceClearAcknowledge, 0, 0);
             // A reply under id 0 that no query asked for. The client must leave it unread and
             // return only the answer to its own query.
             send(c.sync, MessageType::dataEnd, 0, 0, "unasked\n");
             receive(c.sync, m);
             send(c.sync, MessageType::dataEnd, 0, m.header.parameter, "answer\n");
         },
         [](Transport& t) {
             std::string outcome = std::to_string(t.clear(soon())) + " ";
             outcome += writeText(t, "q\n");
             outcome += readText(t, 64, soon());
             return outcome;
         },
         "0 answer\n<END>"},
        {"a lock request never answered",
         [](Channels& c) {
             Message m;
             receive(c.async, m);  // and say nothing
         },
         [](Transport& t) {
             // The server takes the lock request and never replies, so only the 300 ms deadline
             // can end the call, with VI_ERROR_TMO.
             return std::to_string(
                 t.lock(VI_EXCLUSIVE_LOCK, "", Deadline::after(std::chrono::milliseconds(300))));
         },
         std::to_string(VI_ERROR_TMO)},
        {"a reply larger than the client's maximum message size",
         [&big](Channels& c) {
             Message m;
             receive(c.sync, m);
             send(c.sync, MessageType::dataEnd, 0, m.header.parameter, big);
         },
         [](Transport& t) {
             std::string got = writeText(t, "q\n");
             // Four MiB of room takes the whole reply in one read.
             got += readText(t, 4 * 1024 * 1024, soon());
             // Counts characters rather than comparing them: the empty write prefix, 3145733 bytes
             // and "<END>" give 3145738.
             return std::to_string(got.size());
         },
         std::to_string(big.size() + 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own peer and transport, so one case's leftover messages never reach
        // the next.
        LoopbackPeer peer([&c](LoopbackPeer& p) {
            // The client announced 1 MiB; the server offers more whatever it was told.
            Channels channels = handshake(p, 8 * 1024 * 1024);
            c.server(channels);
        });
        auto transport = openTransport(peer);
        ASSERT_TRUE(transport);
        // The client runs on its own thread so that the ten-second wait can fail the case instead
        // of hanging on it.
        auto outcome = std::async(std::launch::async, [&] { return c.client(*transport); });
        ASSERT_EQ(outcome.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(outcome.get(), c.expected);
    }
}

TEST(HislipTransport, ServerGoingAwayIsConnectionLost) {
    LoopbackPeer peer([](LoopbackPeer& p) {
        // The peer closes every socket right after the opening exchange.
        handshake(p, 1 << 20);
        p.closeAll();
    });
    auto transport = openTransport(peer);
    ASSERT_TRUE(transport);
    uint8_t buffer[8];
    size_t count = 0;
    ReadEnd why;
    // With no deadline at all, only noticing the closed connection can end this read.
    EXPECT_EQ(transport->read(buffer, sizeof buffer, {}, Deadline::never(), count, why),
              VI_ERROR_CONN_LOST);
}

TEST(HislipTransport, SilentServerTimesOutAtTheDeadline) {
    LoopbackPeer peer([](LoopbackPeer& p) { handshake(p, 1 << 20); });
    auto transport = openTransport(peer);
    ASSERT_TRUE(transport);
    uint8_t buffer[8];
    size_t count = 0;
    ReadEnd why;
    // The server answers nothing after the handshake, so the read ends at 50 ms with a timeout.
    EXPECT_EQ(transport->read(buffer, sizeof buffer, {},
                              Deadline::after(std::chrono::milliseconds(50)), count, why),
              VI_ERROR_TMO);
}

TEST(HislipTransport, StaleMessageOfAMegabyteIsSkippedBeforeTheAnswer) {
    LoopbackPeer peer([](LoopbackPeer& p) {
        Channels c = handshake(p, 1 << 20);
        Message m;
        receive(c.sync, m);
        uint32_t id = m.header.parameter;
        // A stale reply exactly 1 MiB long, which the client must read past and throw away before
        // the answer arrives.
        send(c.sync, MessageType::dataEnd, 0, id - 2, std::string(1 << 20, 'x'));
        send(c.sync, MessageType::dataEnd, 0, id, "answer\n");
    });
    auto transport = openTransport(peer);
    ASSERT_TRUE(transport);
    size_t written = 0;
    ASSERT_EQ(transport->write(reinterpret_cast<const uint8_t*>("q?\n"), 3, true, soon(), written),
              VI_SUCCESS);
    uint8_t buffer[100];
    size_t count = 0;
    ReadEnd why;
    ASSERT_EQ(transport->read(buffer, sizeof buffer, {}, soon(), count, why), VI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "answer\n");
    EXPECT_EQ(why, ReadEnd::end);
}

// The caller reads only the start of a reply, as the identity query reads 100 bytes; the
// rest belongs to the old query and must not answer the next one, in the same TCP segment
// or arriving after the new query went out.
TEST(HislipTransport, UnreadRestOfAReplyIsDroppedWhenANewMessageGoesOut) {
    // Carries the control code of the second query's header back to the test thread.
    std::promise<uint8_t> rmtOfSecondQuery;
    LoopbackPeer peer([&rmtOfSecondQuery](LoopbackPeer& p) {
        Channels c = handshake(p, 1 << 20);
        Message m;
        receive(c.sync, m);
        uint32_t first = m.header.parameter;
        // The first part of the reply to "*idn?", under that query's id.
        send(c.sync, MessageType::data, 0, first, "Vantrel,VX2040,");
        // Data under an id the client never used, which must not be returned.
        send(c.sync, MessageType::data, 0, 0xFFFFFFFF, "S1,A.01.00,");
        receive(c.sync, m);
        rmtOfSecondQuery.set_value(m.header.controlCode);
        // The end of the first reply arrives only after the second query went out, and must still
        // not answer it.
        send(c.sync, MessageType::dataEnd, 0, first, "OPTIONS\n");
        send(c.sync, MessageType::dataEnd, 0, m.header.parameter, "A.02.00\n");
    });
    auto transport = openTransport(peer);
    ASSERT_TRUE(transport);
    size_t written = 0;
    ASSERT_EQ(
        transport->write(reinterpret_cast<const uint8_t*>("*idn?\n"), 6, true, soon(), written),
        VI_SUCCESS);
    uint8_t buffer[100];
    size_t count = 0;
    ReadEnd why;
    // Eight bytes cut the first reply short, so its rest is still pending when the next query is
    // written.
    ASSERT_EQ(transport->read(buffer, 8, {}, soon(), count, why), VI_SUCCESS);
    EXPECT_EQ(why, ReadEnd::maxCount);
    ASSERT_EQ(
        transport->write(reinterpret_cast<const uint8_t*>("rev?\n"), 5, true, soon(), written),
        VI_SUCCESS);
    ASSERT_EQ(transport->read(buffer, sizeof buffer, {}, soon(), count, why), VI_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), count), "A.02.00\n");
    EXPECT_EQ(why, ReadEnd::end);
    // The first reply was never read to its end: its delivery is not confirmed.
    EXPECT_EQ(rmtOfSecondQuery.get_future().get(), 0);
}

// A server that keeps sending messages the read must drop (stale, empty, Interrupted) never
// makes a receive wait; the read still ends at its deadline.
TEST(HislipTransport, EndlessStaleMessagesEndTheReadAtItsDeadline) {
    LoopbackPeer peer([](LoopbackPeer& p) {
        Channels c = handshake(p, 1 << 20);
        Message m;
        receive(c.sync, m);
        uint32_t id = m.header.parameter;
        auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // Two messages the read must throw away: one under an older id, and one with the right id
        // but no payload.
        auto stale = hislip::encodeMessage(MessageType::data, 0, id - 2, std::string(64, 's'));
        auto empty = hislip::encodeMessage(MessageType::data, 0, id, std::string());
        // The server keeps sending until the peer stops, ten seconds pass, or a write fails, so
        // the client is never short of input to discard.
        while (!p.stopping() && std::chrono::steady_clock::now() < giveUp &&
               test::writeAll(c.sync, stale) && test::writeAll(c.sync, empty)) {
        }
    });
    auto transport = openTransport(peer);
    ASSERT_TRUE(transport);
    size_t written = 0;
    ASSERT_EQ(transport->write(reinterpret_cast<const uint8_t*>("q?\n"), 3, true, soon(), written),
              VI_SUCCESS);
    uint8_t buffer[100];
    size_t count = 0;
    ReadEnd why;
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(transport->read(buffer, sizeof buffer, {},
                              Deadline::after(std::chrono::milliseconds(300)), count, why),
              VI_ERROR_TMO);
    // The read must end near its 300 ms deadline, with 2.5 seconds allowed for scheduling, even
    // though input never stops arriving.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300 + 2500));
    // Closing before the peer is destroyed ends the connection while the server loop is still
    // writing.
    transport->close(soon());
}

}  // namespace
}  // namespace vantrelvisa
