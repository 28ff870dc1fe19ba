// The client's VXI-11 interrupt channel server over real loopback sockets: a device's
// device_intr_srq reaches the session only with the server's own handle, every call is
// answered, and the server stops at once while a device still holds a connection.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "lan/Vxi11InterruptServer.h"
#include "net/Socket.h"
#include "proto/OncRpc.h"
#include "proto/RpcRecord.h"
#include "proto/Vxi11Interrupt.h"

#if !defined(_WIN32)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace vantrelvisa {
namespace {

namespace rpc = kestrova::proto::rpc;
namespace vxi11 = kestrova::proto::vxi11;
namespace xdr = kestrova::proto::xdr;
using Clock = std::chrono::steady_clock;

std::vector<uint8_t> intrSrqCall(uint32_t xid, std::span<const uint8_t> handle) {
    xdr::Writer call;
    rpc::encodeCallHeader(call, {xid, rpc::rpcVersion, vxi11::interruptProgram,
                                 vxi11::programVersion, vxi11::deviceIntrSrqProcedure});
    vxi11::encode(call, vxi11::DeviceSrqParms{handle});
    return rpc::frameRecord(call.bytes());
}

// Sends all of `bytes` and reads until `wanted` bytes came back or five seconds passed.
std::vector<uint8_t> exchange(net::SocketHandle socket, const std::vector<uint8_t>& bytes,
                              size_t wanted) {
    const Deadline deadline = Deadline::after(std::chrono::seconds(5));
    int sendState = -1;
    for (size_t sent = 0; sent < bytes.size();) {
        if (!net::boundWait(socket, net::Direction::send, sendState, deadline)) return {};
        const net::IoResult result =
            net::sendSome(socket, bytes.data() + sent, bytes.size() - sent, true);
        if (result.count == 0 && result.failure != net::Failure::wouldBlock) return {};
        sent += result.count;
    }
    std::vector<uint8_t> received;
    uint8_t buffer[256];
    const std::vector<net::SocketHandle> watched{socket};
    std::vector<bool> ready;
    while (received.size() < wanted &&
           net::waitAnyReadable(watched, ready, deadline) == VI_SUCCESS) {
        const net::IoResult got = net::receiveSome(socket, buffer, sizeof buffer, false);
        if (got.count == 0 && got.failure != net::Failure::wouldBlock) break;
        received.insert(received.end(), buffer, buffer + got.count);
    }
    return received;
}

TEST(Vxi11InterruptServer, OnlyItsOwnHandleNotifiesAndEveryCallIsAnswered) {
    std::atomic<int> requests{0};
    std::unique_ptr<Vxi11InterruptServer> server;
    auto notify = [&] { ++requests; };
    ASSERT_EQ(Vxi11InterruptServer::start("127.0.0.1", notify, server), VI_SUCCESS);
    EXPECT_EQ(server->address(), 0x7F000001u);
    ASSERT_NE(server->port(), 0);

    net::SocketHandle device = net::kNoSocket;
    ASSERT_EQ(net::connectTcp("127.0.0.1", server->port(), Deadline::after(std::chrono::seconds(5)),
                              device),
              VI_SUCCESS);
    const std::vector<uint8_t> stranger{9, 9, 9, 9, 9, 9, 9, 9};
    std::vector<uint8_t> calls = intrSrqCall(1, server->handle());
    const std::vector<uint8_t> second = intrSrqCall(2, stranger);
    calls.insert(calls.end(), second.begin(), second.end());
    // An accepted reply without results: the record mark and six words.
    const std::vector<uint8_t> replies = exchange(device, calls, 2 * 28);
    ASSERT_EQ(replies.size(), 2u * 28);
    // The session hears of a request before the device sees its reply.
    EXPECT_EQ(requests.load(), 1);

    // The thread's wait ends when the server goes, though the device stays connected.
    const auto stopping = Clock::now();
    server.reset();
    EXPECT_LT(Clock::now() - stopping, std::chrono::seconds(2));
    net::closeSocket(device);
}

#if !defined(_WIN32)
// A blocking connection to 127.0.0.1:`port` from the loopback address `source`.
net::SocketHandle connectFrom(const char* source, uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &from.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0 ||
        ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        if (fd >= 0) ::close(fd);
        return net::kNoSocket;
    }
    net::adoptStream(fd);
    return fd;
}

// True when the server closed `socket` within ten seconds (bytes it sent are skipped).
bool closedByServer(net::SocketHandle socket) {
    const Deadline deadline = Deadline::after(std::chrono::seconds(10));
    const std::vector<net::SocketHandle> watched{socket};
    std::vector<bool> ready;
    uint8_t buffer[256];
    while (net::waitAnyReadable(watched, ready, deadline) == VI_SUCCESS) {
        const net::IoResult got = net::receiveSome(socket, buffer, sizeof buffer, false);
        if (got.count == 0 && got.failure != net::Failure::wouldBlock &&
            got.failure != net::Failure::interrupted)
            return true;
    }
    return false;
}

// Strangers that connect and say nothing valid (nothing at all, or a request with another
// handle) lose their connection after the grace, so the eight slots come free for the
// device; the device's own connection may stay silent for as long as it likes.
TEST(Vxi11InterruptServer, StrangersThatSendNoValidRequestAreDropped) {
    std::atomic<int> requests{0};
    std::unique_ptr<Vxi11InterruptServer> server;
    auto notify = [&] { ++requests; };
    // The device is at 127.0.0.2; strangers come from 127.0.0.3.
    ASSERT_EQ(
        Vxi11InterruptServer::start("127.0.0.2", notify, server, std::chrono::milliseconds(300)),
        VI_SUCCESS);
    const net::SocketHandle device = connectFrom("127.0.0.2", server->port());
    ASSERT_NE(device, net::kNoSocket);
    std::vector<net::SocketHandle> strangers{connectFrom("127.0.0.3", server->port())};
    ASSERT_NE(strangers[0], net::kNoSocket);
    // One stranger forges a request: it is answered, but it does not count as valid.
    const std::vector<uint8_t> otherHandle{9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(exchange(strangers[0], intrSrqCall(1, otherHandle), 28).size(), 28u);
    // The rest of the slots, and one more that finds them full.
    for (int i = 0; i < 7; ++i) strangers.push_back(connectFrom("127.0.0.3", server->port()));
    for (net::SocketHandle stranger : strangers) {
        ASSERT_NE(stranger, net::kNoSocket);
        EXPECT_TRUE(closedByServer(stranger));
        net::closeSocket(stranger);
    }
    // A stranger that proves itself with the handle in time is held like the device.
    const net::SocketHandle relay = connectFrom("127.0.0.3", server->port());
    ASSERT_NE(relay, net::kNoSocket);
    EXPECT_EQ(exchange(relay, intrSrqCall(2, server->handle()), 28).size(), 28u);
    const net::SocketHandle late = connectFrom("127.0.0.3", server->port());
    EXPECT_TRUE(closedByServer(late));
    net::closeSocket(late);
    // The late stranger was dropped after its grace: by then the silent device and the
    // relay are still served.
    EXPECT_EQ(exchange(device, intrSrqCall(3, server->handle()), 28).size(), 28u);
    EXPECT_EQ(exchange(relay, intrSrqCall(4, server->handle()), 28).size(), 28u);
    EXPECT_EQ(requests.load(), 3);
    net::closeSocket(relay);
    net::closeSocket(device);
}
#endif

TEST(Vxi11InterruptServer, DevicesBeyondIpv4AreNotServed) {
    auto nothing = [] {};
    for (const char* device : {"::1", "not-an-address", ""}) {
        std::unique_ptr<Vxi11InterruptServer> server;
        EXPECT_EQ(Vxi11InterruptServer::start(device, nothing, server), VI_ERROR_NSUP_OPER)
            << device;
        EXPECT_EQ(server, nullptr) << device;
    }
}

}  // namespace
}  // namespace vantrelvisa
