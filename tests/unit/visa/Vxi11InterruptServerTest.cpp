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
