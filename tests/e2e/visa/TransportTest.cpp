// libvantrelvisa against kestrova-sim over the loopback, on every LAN transport.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <string>
#include <thread>

#include "support/SimulatorProcess.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {
namespace {

using kestrova::testing::SimulatorProcess;

constexpr const char* kIdentity = "Vantrel Technologies,VX2040,SIM0001,A.01.00";
constexpr size_t kBigBlock = 6 * 1024 * 1024;

struct TransportCase {
    const char* name;
    const char* listener;  // simulator option
    const char* part;      // how its resource string is recognised
};

class SimTransport : public testing::TestWithParam<TransportCase> {
  protected:
    // Starts a simulator with one listener of the transport under test, and opens it.
    void start(std::vector<std::string> options = {}) {
        options.insert(options.end(),
                       {GetParam().listener, "0", "--block-size", std::to_string(kBigBlock + 64)});
        sim_ = std::make_unique<SimulatorProcess>(KESTROVA_SIM_PATH, options, 1);
        resource = sim_->resource(GetParam().part);
        ASSERT_FALSE(resource.empty()) << "simulator did not get ready";
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm, resource.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS) << resource;
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    }
    void TearDown() override {
        if (rm) viClose(rm);
    }
    ViStatus write(const std::string& text) {
        ViUInt32 count = 0;
        ViStatus status = viWrite(vi, reinterpret_cast<ViConstBuf>(text.data()),
                                  static_cast<ViUInt32>(text.size()), &count);
        if (status == VI_SUCCESS) {
            EXPECT_EQ(count, text.size());
        }
        return status;
    }
    ViStatus read(std::string& text, size_t capacity = 256) {
        text.assign(capacity, '\0');
        ViUInt32 count = 0;
        ViStatus status = viRead(vi, reinterpret_cast<ViPBuf>(text.data()),
                                 static_cast<ViUInt32>(capacity), &count);
        text.resize(count);
        return status;
    }

    std::unique_ptr<SimulatorProcess> sim_;
    std::string resource;
    ViSession rm = 0;
    ViSession vi = 0;
};

TEST_P(SimTransport, IdentifiesAndClears) {
    start();
    std::string reply;
    ASSERT_EQ(write("*idn?\n"), VI_SUCCESS);
    ASSERT_EQ(read(reply), VI_SUCCESS);
    EXPECT_EQ(reply, std::string(kIdentity) + "\n");
    ASSERT_EQ(viClear(vi), VI_SUCCESS);
    ASSERT_EQ(write("syst:err?\n"), VI_SUCCESS);
    ASSERT_EQ(read(reply), VI_SUCCESS);
    EXPECT_EQ(reply, "+0,\"No error\"\n");
}

TEST_P(SimTransport, CommandSpreadOverWritesEndsWithTheOneThatSendsEnd) {
    start();
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_FALSE), VI_SUCCESS);
    ASSERT_EQ(write("*id"), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_SEND_END_EN, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(write("n?\n"), VI_SUCCESS);
    std::string reply;
    ASSERT_EQ(read(reply), VI_SUCCESS);
    EXPECT_EQ(reply, std::string(kIdentity) + "\n");
}

TEST_P(SimTransport, FormattedWriteAndScan) {
    start();
    ASSERT_EQ(viPrintf(vi, "%s\n", "*idn?"), VI_SUCCESS);
    char maker[64] = {}, model[64] = {};
    ASSERT_EQ(viScanf(vi, "%63[^,],%63[^,]", maker, model), VI_SUCCESS);
    EXPECT_STREQ(maker, "Vantrel Technologies");
    EXPECT_STREQ(model, "VX2040");
    // The scan took the whole reply: the next one starts clean.
    ASSERT_EQ(viPrintf(vi, "*opc?\n"), VI_SUCCESS);
    int done = 0;
    ASSERT_EQ(viScanf(vi, "%d", &done), VI_SUCCESS);
    EXPECT_EQ(done, 1);
}

TEST_P(SimTransport, ReadThatEndsOnTheBufferBoundaryIsComplete) {
    start();
    const std::string expected = std::string(kIdentity) + "\n";
    std::string reply;
    // Exactly the reply's length: the last byte carries the end, so the read is complete.
    ASSERT_EQ(write("*idn?\n"), VI_SUCCESS);
    EXPECT_EQ(read(reply, expected.size()), VI_SUCCESS);
    EXPECT_EQ(reply, expected);
    // One byte short: a full buffer, then the last byte with the end.
    ASSERT_EQ(write("*idn?\n"), VI_SUCCESS);
    EXPECT_EQ(read(reply, expected.size() - 1), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(read(reply, 64), VI_SUCCESS);
    EXPECT_EQ(reply, "\n");
}

TEST_P(SimTransport, SendsASeveralMegabyteBlockInOneWrite) {
    start();
    std::string data(kBigBlock, 'S');
    std::string length = std::to_string(data.size());
    std::string command =
        ":diag:upd:block? 1, #" + std::to_string(length.size()) + length + data + "\n";
    ASSERT_EQ(write(command), VI_SUCCESS);
    std::string reply;
    ASSERT_EQ(read(reply), VI_SUCCESS);
    // The unit took the whole block as one argument and only then found no update running.
    EXPECT_NE(reply.find("No update in progress"), std::string::npos) << reply;
}

TEST_P(SimTransport, SilentDeviceTimesOut) {
    start({"--fault", "silent-at-block=1"});
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    ASSERT_EQ(write(":diag:upd:block? 1, #13abc\n"), VI_SUCCESS);
    std::string reply;
    EXPECT_EQ(read(reply), VI_ERROR_TMO);
    EXPECT_TRUE(reply.empty());
}

TEST_P(SimTransport, DroppedConnectionIsLostNotAHang) {
    start({"--fault", "drop-at-block=1"});
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE), VI_SUCCESS);
    // VXI-11 acknowledges each write, so the loss may already show there.
    ViStatus status = write(":diag:upd:block? 1, #13abc\n");
    std::string reply;
    if (status == VI_SUCCESS) status = read(reply);
    EXPECT_EQ(status, VI_ERROR_CONN_LOST);
}

// A read blocked on a device that does not answer ends at once when another thread calls
// viTerminate (the session goes on) or viClose (the handle is gone), not at its timeout.
TEST_P(SimTransport, BlockedReadEndsAtOnceOnTerminateAndOnClose) {
    start({"--fault", "silent-at-block=1"});
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 10000), VI_SUCCESS);
    const std::function<ViStatus()> cancels[] = {
        [this] { return viTerminate(vi, VI_NULL, VI_NULL); },
        [this] { return viClose(vi); },
    };
    for (const auto& cancel : cancels) {
        ASSERT_EQ(write(":diag:upd:block? 1, #13abc\n"), VI_SUCCESS);
        std::string reply;
        auto pending = std::async(std::launch::async, [&] { return read(reply); });
        ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        auto cancelled = std::chrono::steady_clock::now();
        EXPECT_EQ(cancel(), VI_SUCCESS);
        EXPECT_EQ(pending.get(), VI_ERROR_ABORT);
        EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(500));
    }
}

// On VXI-11 viTerminate also reaches the device: device_abort on the abort channel that
// create_link named ends the device_read the device is still working on.
TEST_P(SimTransport, TerminateAbortsTheDevicesCallOnTheAbortChannel) {
    if (std::string(GetParam().name) != "vxi11") GTEST_SKIP() << "VXI-11 only";
    start();
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 10000), VI_SUCCESS);
    std::string reply;
    // Nothing was asked: the device waits for a reply that will not come.
    auto pending = std::async(std::launch::async, [&] { return read(reply); });
    ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_EQ(viTerminate(vi, VI_NULL, VI_NULL), VI_SUCCESS);
    EXPECT_EQ(pending.get(), VI_ERROR_ABORT);
    int aborted = -1;
    for (int attempt = 0; attempt < 100 && aborted < 1; ++attempt) {
        const std::string state = sim_->control("state");
        const auto at = state.find("\"abortedCalls\":");
        aborted = at == std::string::npos ? -1 : std::atoi(state.c_str() + at + 15);
        if (aborted < 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(aborted, 1);
    // The session goes on.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    ASSERT_EQ(write("*idn?\n"), VI_SUCCESS);
    ASSERT_EQ(read(reply), VI_SUCCESS);
    EXPECT_EQ(reply, std::string(kIdentity) + "\n");
}

// Whether this machine can listen on the IPv6 loopback at all (containers often cannot).
bool ipv6LoopbackAvailable() {
#ifdef _WIN32
    return false;  // wine's IPv6 loopback is not to be relied on: the Linux build covers it
#else
    int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
#endif
}

// Every LAN transport over [::1]: the resource names carry the bracketed literal, the
// library connects over IPv6, and VXI-11 names its core port with the host (a portmapper
// on port 111 answers GETPORT over IPv6 just the same, but tests cannot own port 111 here).
TEST_P(SimTransport, WorksOverTheIpv6Loopback) {
    if (!ipv6LoopbackAvailable()) GTEST_SKIP() << "no IPv6 loopback on this machine";
    start({"--address", "::1"});
    EXPECT_EQ(resource.rfind("TCPIP0::[::1]", 0), 0u) << resource;
    std::string reply;
    ASSERT_EQ(write("*idn?\n"), VI_SUCCESS);
    ASSERT_EQ(read(reply), VI_SUCCESS);
    EXPECT_EQ(reply, std::string(kIdentity) + "\n");
    char address[VI_FIND_BUFLEN] = {};
    ASSERT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_ADDR, address), VI_SUCCESS);
    EXPECT_STREQ(address, "::1");
}

INSTANTIATE_TEST_SUITE_P(Lan, SimTransport,
                         testing::Values(TransportCase{"hislip", "--hislip", "hislip"},
                                         TransportCase{"vxi11", "--vxi11", "inst0"},
                                         TransportCase{"socket", "--socket", "SOCKET"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vantrelvisa
