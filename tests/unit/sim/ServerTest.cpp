// kestrova-sim as a separate process, driven over its real listeners by the test clients.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "BuiltSimulator.h"
#include "LanClients.h"
#include "SimUnit.h"
#include "platform/ChildProcess.h"
#include "proto/Xdr.h"

namespace kestrova::sim::testing {
namespace {

namespace xdr = proto::xdr;

enum class Kind { hislip, vxi11, socket };
// Each returned text appears in the resource string of that transport, and port() searches for it.
const char* markerOf(Kind kind) {
    return kind == Kind::hislip ? "hislip" : kind == Kind::vxi11 ? "inst0" : "SOCKET";
}

// One client of any transport, with the write/read/query the update program uses.
class Client {
  public:
    // Only open sets one of the three pointers, and write, read and closedByPeer use whichever one
    // is set.
    explicit Client(Kind kind) : kind_(kind) {}
    bool open(int port) {
        switch (kind_) {
            case Kind::hislip:
                hislip_ = std::make_unique<HislipClient>();
                return hislip_->open(port);
            case Kind::vxi11:
                vxi11_ = std::make_unique<Vxi11Client>();
                return vxi11_->open(port);
            case Kind::socket:
                socket_ = std::make_unique<TcpClient>();
                // A connection the unit accepts and then closes within 100 ms counts as failed, so
                // reconnect tries again.
                return socket_->connect(port) && !socket_->closedByPeer(100);
        }
        return false;
    }
    bool write(const std::string& message) {
        if (hislip_) return hislip_->write(message + "\n");
        // The VXI-11 write returns an error code, 0 on success.
        if (vxi11_) return vxi11_->write(message + "\n") == 0;
        return socket_->send(message + "\n");
    }
    std::optional<std::string> read(int timeoutMs = 5000) {
        std::optional<std::string> reply;
        if (hislip_) reply = hislip_->read(timeoutMs);
        if (vxi11_) {
            std::string data;
            // Any error code other than 0, such as 15 after a timeout, leaves reply empty.
            const auto resp = vxi11_->read(4096, data, static_cast<uint32_t>(timeoutMs));
            if (resp.error == 0) reply = data;
        }
        // The raw socket's line is returned as receiveLine gives it, skipping the LF removal
        // below.
        if (socket_) return socket_->receiveLine(timeoutMs);
        // One trailing LF is removed so replies can be compared with strings that have no
        // terminator.
        if (reply && !reply->empty() && reply->back() == '\n') reply->pop_back();
        return reply;
    }
    std::string query(const std::string& message) {
        // Returning marker text instead of an empty string makes a failed comparison show which
        // step failed.
        if (!write(message)) return "<write failed>";
        return read().value_or("<no reply>");
    }
    // Reads the first `count` bytes of a reply and leaves the rest (VXI-11, which asks for a
    // count); the other transports leave the whole reply unread.
    void readOnlyPart(uint32_t count) {
        std::string data;
        if (vxi11_) vxi11_->read(count, data);
    }
    bool closedByPeer() {
        // The channel watched is the HiSLIP synchronous channel, the VXI-11 core channel or the
        // raw socket.
        TcpClient& channel = hislip_ ? hislip_->sync : vxi11_ ? vxi11_->channel : *socket_;
        return channel.closedByPeer(5000);
    }

  private:
    Kind kind_;
    std::unique_ptr<HislipClient> hislip_;
    std::unique_ptr<Vxi11Client> vxi11_;
    std::unique_ptr<TcpClient> socket_;
};

// Connects as the update program does after a reboot: retries while the unit is away.
std::unique_ptr<Client> reconnect(Kind kind, int port) {
    // 100 attempts 50 ms apart give the unit about five seconds plus connect time to come back.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto client = std::make_unique<Client>(kind);
        if (client->open(port)) return client;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

std::vector<std::string> allListeners(std::vector<std::string> more = {}) {
    // Port 0 for each listener lets it take a free port, which the ready lines then report; a 0.3
    // s reboot keeps reboot tests short.
    std::vector<std::string> args{"--hislip", "0", "--vxi11",          "0",
                                  "--socket", "0", "--reboot-seconds", "0.3"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

TEST(SimServer, EveryListenerAnswersAndTheProgramStopsCleanly) {
    BuiltSimulator sim(allListeners({"--portmapper-port", "0"}));
    // One ready line per transport listener; the portmapper is not among the three resources.
    ASSERT_EQ(sim.resources().size(), 3u);
    // rfind at position 0 returning 0 is a prefix test.
    EXPECT_EQ(sim.resources()[0].rfind("TCPIP0::127.0.0.1::hislip0,", 0), 0u);
    for (Kind kind : {Kind::hislip, Kind::vxi11, Kind::socket}) {
        Client client(kind);
        ASSERT_TRUE(client.open(sim.port(markerOf(kind))));
        EXPECT_EQ(client.query("*idn?"), "Vantrel Technologies,VX2040,SIM0001,A.01.00");
    }
    EXPECT_EQ(sim.stop(), 0);
}

TEST(SimServer, PortmapperAnswersOverTcpAndUdp) {
    BuiltSimulator sim({"--vxi11", "0", "--portmapper-port", "0"});
    ASSERT_EQ(sim.resources().size(), 1u);
    // substr(6) drops the "state " prefix before parsing the JSON.
    const auto state = nlohmann::json::parse(sim.control("state").substr(6));
    const int portmapper = state["listeners"]["portmapper"];
    const uint32_t core = static_cast<uint32_t>(sim.port("inst0"));
    // The portmapper must report the core listener's port for queries over both TCP and UDP.
    EXPECT_EQ(getPortTcp(portmapper), core);
    EXPECT_EQ(getPortUdp(portmapper), core);
    // The abort channel is mapped to its own listener; a program not served maps to 0.
    const int abort = state["listeners"]["abort"];
    EXPECT_NE(abort, 0);
    EXPECT_EQ(getPortTcp(portmapper, 0x0607B0), static_cast<uint32_t>(abort));
    EXPECT_EQ(getPortTcp(portmapper, 0x0607B5), 0u);
    Vxi11Client client;
    ASSERT_TRUE(client.channel.connect(portmapper));
    // Procedure 0 of program 100000 is sent on the portmapper's TCP port and must get a reply.
    EXPECT_TRUE(client.call(100000, 2, 0, {}));  // NULL
}

// One whole HiSLIP message; its payload is dropped.
std::optional<proto::hislip::Header> receiveMessage(TcpClient& channel) {
    // The 16-byte header gives the payload length, and the payload is read and thrown away; 1 <<
    // 20 is the largest payload length decodeHeader accepts here.
    const auto head = channel.receive(16);
    if (!head) return std::nullopt;
    const auto decoded = proto::hislip::decodeHeader(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(head->data()), 16), 1 << 20);
    if (decoded.status != proto::DecodeStatus::complete ||
        !channel.receive(decoded.header.payloadLength)) {
        return std::nullopt;
    }
    return decoded.header;
}

TEST(SimServer, HislipSessionStatusClearAndBadInput) {
    // A block size of 1024 means the unit's announced maximum message must be at least that.
    BuiltSimulator sim({"--hislip", "0", "--block-size", "1024"});
    HislipClient client;
    ASSERT_TRUE(client.open(sim.port("hislip")));
    EXPECT_GE(client.serverMaxMessage, 1024u);
    EXPECT_EQ(client.statusByte(), 0);
    ASSERT_TRUE(client.write("bogus\n"));
    // *opc? is answered only after the bogus command before it has been handled, so its error is
    // already queued and the status byte shows 0x04.
    EXPECT_EQ(client.query("*opc?\n"), "1\n");  // the bogus command has been handled
    EXPECT_EQ(client.statusByte(), 0x04);       // EAV
    // The device clear leaves the error queue as it was: the -113 entry is still read afterwards.
    EXPECT_TRUE(client.deviceClear());
    EXPECT_EQ(client.query("syst:err?\n"), "-113,\"Undefined header\"\n");

    // A message larger than the unit accepts is answered with Error 4 and skipped.
    ASSERT_TRUE(client.sync.send(
        std::string(reinterpret_cast<const char*>(
                        proto::hislip::encodeMessage(proto::hislip::MessageType::dataEnd, 0, 0,
                                                     std::string(client.serverMaxMessage + 10, 'x'))
                            .data()),
                    16 + client.serverMaxMessage + 10)));
    const auto error = receiveMessage(client.sync);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->messageType(), proto::hislip::MessageType::error);
    EXPECT_EQ(error->controlCode, 4);
    // The session keeps working after the oversized message is skipped.
    EXPECT_EQ(client.query("*opc?\n"), "1\n");

    // Loss of sync ends the connection with a FatalError.
    ASSERT_TRUE(client.sync.send("XXXXXXXXXXXXXXXX"));
    const auto fatal = receiveMessage(client.sync);
    ASSERT_TRUE(fatal);
    EXPECT_EQ(fatal->messageType(), proto::hislip::MessageType::fatalError);
    EXPECT_TRUE(client.sync.closedByPeer());

    // An asynchronous channel for a session nobody opened is refused.
    TcpClient stray;
    ASSERT_TRUE(stray.connect(sim.port("hislip")));
    // Session id 999 was given to no synchronous channel.
    stray.send(std::string(
        reinterpret_cast<const char*>(
            proto::hislip::encodeMessage(proto::hislip::MessageType::asyncInitialize, 0, 999)
                .data()),
        16));
    const auto refused = receiveMessage(stray);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->messageType(), proto::hislip::MessageType::fatalError);
}

// A lock request that waits for another client's lock does not hold back the service
// requests the unit sends on the same asynchronous channel.
TEST(SimServer, HislipServiceRequestPassesALockRequestThatWaits) {
    namespace hislip = proto::hislip;
    BuiltSimulator sim({"--hislip", "0"});
    HislipClient holder, waiter;
    ASSERT_TRUE(holder.open(sim.port("hislip")));
    ASSERT_TRUE(waiter.open(sim.port("hislip")));
    auto sendAsync = [](HislipClient& client, uint8_t control, uint32_t parameter) {
        const auto bytes =
            hislip::encodeMessage(hislip::MessageType::asyncLock, control, parameter);
        return client.async.send(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    };
    // The holder takes the lock with 1000 as its parameter; the waiter later asks with 30000, so
    // its request can stay pending far longer than this test waits.
    ASSERT_TRUE(sendAsync(holder, hislip::lockRequest, 1000));
    const auto granted = receiveMessage(holder.async);
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->controlCode, hislip::lockSuccess);

    ASSERT_TRUE(sendAsync(waiter, hislip::lockRequest, 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the request is waiting
    const auto start = std::chrono::steady_clock::now();
    // *ESE 1 and *SRE 32 enable the bits through which *OPC's completion raises a service request,
    // which must reach the waiter's asynchronous channel while its lock request is still pending.
    ASSERT_TRUE(holder.write("*ESE 1;*SRE 32;*OPC\n"));
    const auto request = receiveMessage(waiter.async);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->messageType(), hislip::MessageType::asyncServiceRequest);
    // The request must arrive well before the waiter's 30 s lock wait could end.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));

    // The holder's release ends the wait with the lock granted.
    ASSERT_TRUE(sendAsync(holder, hislip::lockRelease, 0));
    const auto answer = receiveMessage(waiter.async);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->messageType(), hislip::MessageType::asyncLockResponse);
    EXPECT_EQ(answer->controlCode, hislip::lockSuccess);
}

TEST(SimServer, Vxi11LinkRules) {
    BuiltSimulator sim({"--vxi11", "0"});
    const int port = sim.port("inst0");
    Vxi11Client wrong;
    // The unit refuses the device name gpib0,5 with link error 3.
    EXPECT_FALSE(wrong.open(port, "gpib0,5"));
    EXPECT_EQ(wrong.linkError, 3);

    Vxi11Client client;
    ASSERT_TRUE(client.open(port));
    EXPECT_GE(client.maxRecvSize, 1024u);
    ASSERT_EQ(client.write("*idn?\n"), 0);
    std::string data;
    // A request count of 8 returns the first 8 bytes with reason request count; the rest stays
    // queued, so the status byte still shows 0x10.
    auto resp = client.read(8, data);
    EXPECT_EQ(resp.error, 0);
    EXPECT_EQ(data, "Vantrel ");
    EXPECT_EQ(resp.reason, proto::vxi11::reasonRequestCount);
    EXPECT_EQ(client.statusByte(), 0x10);  // MAV while the reply waits
    // With ',' as the termination character, the read stops just after the first comma.
    resp = client.read(4096, data, 1000, proto::vxi11::flagTermCharSet, ',');
    EXPECT_EQ(data, "Technologies,");
    EXPECT_EQ(resp.reason, proto::vxi11::reasonTermChar);
    resp = client.read(4096, data);
    EXPECT_EQ(data, "VX2040,SIM0001,A.01.00\n");
    EXPECT_EQ(resp.reason, proto::vxi11::reasonEnd);

    // After 100 ms with no reply queued the unit answers with error 15.
    resp = client.read(4096, data, 100);  // nothing to read: the unit times out
    EXPECT_EQ(resp.error, 15);

    const int32_t lid = client.lid;
    // A link id 100 above the real one is unknown and gets error 4; after destroy, the real id
    // gets error 4 as well.
    client.lid = lid + 100;
    EXPECT_EQ(client.write("*idn?\n"), 4);
    client.lid = lid;
    EXPECT_EQ(client.destroy(), 0);
    EXPECT_EQ(client.write("*idn?\n"), 4);
}

// Writes without END (as some clients send long messages) still end at a LF terminator, but
// never at a LF inside block data, even when the block arrives over several writes.
TEST(SimServer, Vxi11MessagesEndAtTerminatorsOutsideBlocks) {
    BuiltSimulator sim({"--vxi11", "0"});
    Vxi11Client client;
    ASSERT_TRUE(client.open(sim.port("inst0")));
    // Calls procedure 11 of the core program with flags 0, so the write carries no END; the result
    // only says whether the call got a reply.
    auto writeWithoutEnd = [&](const std::string& piece) {
        xdr::Writer w;
        proto::vxi11::encode(
            w, proto::vxi11::DeviceWriteParms{
                   client.lid, 1000, 0, 0,
                   std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(piece.data()),
                                            piece.size())});
        return client.call(proto::vxi11::coreProgram, 1, 11, w.bytes()).has_value();
    };
    ASSERT_TRUE(writeWithoutEnd("*idn?\n"));
    std::string data;
    EXPECT_EQ(client.read(4096, data).error, 0);
    EXPECT_EQ(data, "Vantrel Technologies,VX2040,SIM0001,A.01.00\n");

    ASSERT_EQ(client.query(tarvikStart(64) + "\n"), "+0,\"ok\"\n");
    const std::string image = testing::image("A.02.00", 64);
    const std::string block = tarvikBlock(1, image);
    // The split lies just after the first LF following '#', inside the block data, so the first
    // half must not run as a message.
    const std::size_t split = block.find('\n', block.find('#')) + 1;  // inside the data
    ASSERT_TRUE(writeWithoutEnd(block.substr(0, split)));
    // Error 15 shows nothing has been answered yet: the block is still waiting for its second
    // half.
    EXPECT_EQ(client.read(4096, data, 100).error, 15);  // nothing executed yet
    ASSERT_TRUE(writeWithoutEnd(block.substr(split)));
    EXPECT_EQ(client.read(4096, data).error, 0);
    EXPECT_EQ(data, "+0,\"ok\"\n");
}

class SimTransports : public ::testing::TestWithParam<Kind> {};

TEST_P(SimTransports, DurnelUpdateThroughTheLoaderAndAPowerCycle) {
    BuiltSimulator sim(allListeners({"--family", "durnel"}));
    const int port = sim.port(markerOf(GetParam()));
    auto client = reconnect(GetParam(), port);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->query("*idn?"),
              "Vantrel Technologies,VX2040,SIM0001,A.01.00-A.01.00-A.00.01");
    EXPECT_EQ(client->query("diag:upd:csum?"), "+0");
    // The reboot closes the connection; the unit comes back reporting a loader_ model until the
    // update ends.
    ASSERT_TRUE(client->write(":diag:upd:reb"));
    EXPECT_TRUE(client->closedByPeer());

    client = reconnect(GetParam(), port);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->query("*idn?"),
              "Vantrel Technologies,loader_VX2040,SIM0001,A.01.00-A.01.00-A.00.01");
    EXPECT_EQ(client->query(durnelStart()), "+0");
    EXPECT_EQ(client->query(":diag:upd:block:size?"), "4096");
    const auto blocks = lineBlocks(sampleImage(), 4096 - 2 * 79);
    // Rounding up by 4096: 10000 bytes would give (10000 + 4095) / 4096 = 3.
    const int count = static_cast<int>((sampleImage().size() + 4095) / 4096);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::string message = durnelBlock(static_cast<int>(i + 1), count, blocks[i]);
        // The helper ends each message with an LF, and Client::write adds one.
        message.pop_back();  // the client adds the LF
        ASSERT_EQ(client->query(message), "+0") << "block " << i + 1;
    }
    // The checksum the unit reports is handed back unchanged in the end command.
    const std::string checksum = client->query("diag:upd:csum?");
    EXPECT_EQ(client->query(":diag:upd:end? " + checksum), "+0");

    // The power cycle comes through the control pipe and drops the connection; after reconnecting,
    // the new revision A.02.00 is reported.
    EXPECT_EQ(sim.control("power-cycle"), "power-cycled");
    EXPECT_TRUE(client->closedByPeer());
    client = reconnect(GetParam(), port);
    ASSERT_TRUE(client);
    EXPECT_EQ(client->query("*idn?"),
              "Vantrel Technologies,VX2040,SIM0001,A.02.00-A.01.00-A.00.01");
    const std::string state = sim.control("state");
    ASSERT_EQ(state.rfind("state ", 0), 0u);
    const auto json = nlohmann::json::parse(state.substr(6));
    EXPECT_EQ(json["mode"], "normal");
    EXPECT_EQ(json["revision"], "A.02.00");
    EXPECT_EQ(json["updatesCompleted"], 1);
}

TEST_P(SimTransports, TarvikSixteenMegabyteBlocks) {
    const std::size_t blockSize = 16 << 20;
    // 7 MiB of data written as S-record text is about 17 MB, more than one 16 MiB block, so
    // fixedBlocks must give exactly two.
    const std::string text = image("A.02.00", 7 << 20);  // about 17 MB of text: two blocks
    BuiltSimulator sim(allListeners({"--block-size", std::to_string(blockSize)}));
    Client client(GetParam());
    ASSERT_TRUE(client.open(sim.port(markerOf(GetParam()))));
    EXPECT_EQ(client.query(tarvikStart(7 << 20)), "+0,\"ok\"");
    const auto blocks = fixedBlocks(text, blockSize);
    ASSERT_EQ(blocks.size(), 2u);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        std::string message = tarvikBlock(static_cast<int>(i + 1), blocks[i]);
        message.pop_back();
        EXPECT_EQ(client.query(message), "+0,\"ok\"");
    }
    EXPECT_EQ(client.query(":diag:upd:end? 1,0"), "+0,\"ok\"");
    EXPECT_EQ(client.query("diag:upd:rev? 0"), "A.02.00");
}

TEST_P(SimTransports, DropAndSilenceAtABlock) {
    {
        // With drop-at-block=1 the unit closes the connection when the first block arrives.
        BuiltSimulator sim(allListeners({"--fault", "drop-at-block=1"}));
        Client client(GetParam());
        ASSERT_TRUE(client.open(sim.port(markerOf(GetParam()))));
        client.query(tarvikStart());
        std::string message = tarvikBlock(1, sampleImage().substr(0, 4096));
        message.pop_back();
        client.write(message);
        EXPECT_TRUE(client.closedByPeer());
    }
    {
        // With silent-at-block=1 the first block gets no reply within 300 ms and the control state
        // shows mode hung.
        BuiltSimulator sim(allListeners({"--fault", "silent-at-block=1"}));
        Client client(GetParam());
        ASSERT_TRUE(client.open(sim.port(markerOf(GetParam()))));
        client.query(tarvikStart());
        std::string message = tarvikBlock(1, sampleImage().substr(0, 4096));
        message.pop_back();
        ASSERT_TRUE(client.write(message));
        EXPECT_FALSE(client.read(300));
        const auto state = nlohmann::json::parse(sim.control("state").substr(6));
        EXPECT_EQ(state["mode"], "hung");
    }
}

// A reply the client leaves unread is dropped when the next command comes, and the unit
// records -410 as an IEEE 488.2 instrument does. On the raw socket only what has not yet
// left the unit counts, hence a reply far larger than the connection's buffers there.
TEST_P(SimTransports, UnreadReplyIsDroppedByTheNextCommandWithQueryInterrupted) {
    const bool socket = GetParam() == Kind::socket;
    // The raw socket gets a 24 MiB identity so most of it is still inside the unit when the next
    // command arrives; the others get 140 bytes.
    BuiltSimulator sim(allListeners({"--idn-length", socket ? std::to_string(24 << 20) : "140"}));
    Client client(GetParam());
    ASSERT_TRUE(client.open(sim.port(markerOf(GetParam()))));
    ASSERT_TRUE(client.write("*idn?"));
    // Over VXI-11, 100 of the 140 bytes are read; over HiSLIP and the raw socket nothing is read.
    client.readOnlyPart(100);
    // The pause lets the socket's buffers fill before the next command is sent.
    if (socket) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_TRUE(client.write("syst:err?"));
    const std::string reply = client.read().value_or("<no reply>");
    // The socket delivers what had left the unit, then the answer on the same line.
    const std::string interrupted = "-410,\"Query INTERRUPTED\"";
    ASSERT_GE(reply.size(), interrupted.size());
    EXPECT_EQ(reply.substr(reply.size() - interrupted.size()), interrupted);
    if (socket) {
        // The reply must be shorter than the whole 24 MiB identity, showing part of it was
        // dropped.
        EXPECT_LT(reply.size(), std::size_t{24} << 20);
    }
    EXPECT_EQ(client.query("syst:err?"), "+0,\"No error\"");
    // A reply read to its end interrupts nothing.
    EXPECT_EQ(client.query("*opc?"), "1");
    EXPECT_EQ(client.query("syst:err?"), "+0,\"No error\"");
}

TEST(SimServer, IdentityLengthAddsAFifthFieldOfExactlyThatLength) {
    BuiltSimulator sim({"--hislip", "0", "--idn-length", "140"});
    Client client(Kind::hislip);
    ASSERT_TRUE(client.open(sim.port("hislip")));
    const std::string identity = client.query("*idn?");
    EXPECT_EQ(identity.size(), 140u);
    // The identity is exactly 140 characters, and its fifth field begins with the option list.
    EXPECT_EQ(identity.rfind("Vantrel Technologies,VX2040,SIM0001,A.01.00,OPT001/OPT002/", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Transports, SimTransports,
                         ::testing::Values(Kind::hislip, Kind::vxi11, Kind::socket),
                         [](const auto& info) { return std::string(markerOf(info.param)); });

TEST(SimServer, LogHasOneLinePerCommandAndReplyWithoutBlockData) {
    kestrova::testing::TemporaryFolder folder;
    const std::string path = (folder / "log.jsonl").string();
    {
        BuiltSimulator sim({"--socket", "0", "--family", "durnel", "--log", path});
        Client client(Kind::socket);
        ASSERT_TRUE(client.open(sim.port("SOCKET")));
        client.query(durnelStart());
        // Three 79-character lines are sent as block 1 of 3, 237 bytes.
        std::string message = durnelBlock(1, 3, sampleImage().substr(0, 79 * 3));
        message.pop_back();
        EXPECT_EQ(client.query(message), "+0");
    }
    std::ifstream log(path);
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(nlohmann::json::parse(line));
    // Four lines: the start command, its reply, the block command and its reply; the block entry
    // holds byte counts and no block data.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["event"], "command");
    EXPECT_EQ(lines[0]["transport"], "socket");
    EXPECT_EQ(lines[1]["reply"], "+0");
    EXPECT_EQ(lines[2]["command"], ":diag:update:block?");
    EXPECT_EQ(lines[2]["block"], 1);
    EXPECT_EQ(lines[2]["count"], 3);
    EXPECT_EQ(lines[2]["bytes"], 79 * 3);
    EXPECT_EQ(lines[2]["received"], 79 * 3);
    EXPECT_EQ(lines[3]["event"], "reply");
}

}  // namespace
}  // namespace kestrova::sim::testing
