// VXI-11 reached the standard way: the portmapper on port 111 of the host. Runs where port
// 111 of the loopback can be taken (as root, or inside a private network namespace; under
// wine, with a wine server of its own inside that namespace).
#include <gtest/gtest.h>
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <string>

#include "support/SimulatorProcess.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {
namespace {

using kestrova::testing::SimulatorProcess;

constexpr const char* kIdentity = "Vantrel Technologies,VX2040,SIM0001,A.01.00";

TEST(SimPortmapper, OpensThroughThePortmapperOnPort111) {
#if defined(_WIN32)
    WSADATA winsock{};
    ASSERT_EQ(::WSAStartup(MAKEWORD(2, 2), &winsock), 0);
    SOCKET probe = ::socket(AF_INET, SOCK_STREAM, 0);
#else
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
#endif
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(111);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool free = ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
#if defined(_WIN32)
    ::closesocket(probe);
#else
    ::close(probe);
#endif
    if (!free) GTEST_SKIP() << "port 111 of the loopback is not available here";

    SimulatorProcess sim(KESTROVA_SIM_PATH, {"--vxi11", "0", "--portmapper"}, 1);
    ASSERT_FALSE(sim.resources().empty());
    ViSession rm = 0, vi = 0;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, "TCPIP0::127.0.0.1::inst0::INSTR", VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    ViUInt32 count = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &count), VI_SUCCESS);
    char reply[128];
    ASSERT_EQ(viRead(vi, reinterpret_cast<ViPBuf>(reply), sizeof reply, &count), VI_SUCCESS);
    EXPECT_EQ(std::string(reply, count), std::string(kIdentity) + "\n");
    viClose(rm);
}

}  // namespace
}  // namespace vantrelvisa
