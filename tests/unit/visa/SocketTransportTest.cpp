// The C interface over a SOCKET resource, against a scripted device on the loopback.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "LoopbackPeer.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {
namespace {

using test::LoopbackPeer;

class SocketSession : public testing::Test {
  protected:
    void open(LoopbackPeer& peer) {
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        std::string name = "TCPIP0::127.0.0.1::" + std::to_string(peer.port()) + "::SOCKET";
        ASSERT_EQ(viOpen(rm, name.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS);
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 300), VI_SUCCESS);
    }
    void TearDown() override {
        if (rm) viClose(rm);
    }
    ViStatus read(std::string& text, ViUInt32 capacity) {
        std::string buffer(capacity, '\0');
        ViUInt32 count = 0;
        ViStatus status = viRead(vi, reinterpret_cast<ViPBuf>(buffer.data()), capacity, &count);
        text = buffer.substr(0, count);
        return status;
    }
    ViSession rm = 0;
    ViSession vi = 0;
};

TEST_F(SocketSession, ReadEndsOnLineFeedTermCharOrCount) {
    LoopbackPeer peer([](LoopbackPeer& p) {
        test::PeerSocket fd = p.accept();
        test::writeAll(fd, std::string("one\ntwo;three\nfour\n"));
    });
    open(peer);
    std::string text;
    // Without the termination character a line feed ends the message.
    EXPECT_EQ(read(text, 100), VI_SUCCESS);
    EXPECT_EQ(text, "one\n");
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR, ';'), VI_SUCCESS);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(read(text, 100), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(text, "two;");
    EXPECT_EQ(read(text, 3), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(text, "thr");
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR, '\n'), VI_SUCCESS);
    // The terminator as the last byte that fits is a complete read, not a full buffer.
    EXPECT_EQ(read(text, 3), VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(text, "ee\n");
}

TEST_F(SocketSession, TimeoutKeepsTheBytesAlreadyRead) {
    LoopbackPeer peer([](LoopbackPeer& p) {
        test::PeerSocket fd = p.accept();
        test::writeAll(fd, std::string("partial"));
    });
    open(peer);
    std::string text;
    EXPECT_EQ(read(text, 100), VI_ERROR_TMO);
    EXPECT_EQ(text, "partial");
}

TEST_F(SocketSession, LostConnectionIsReportedAtOnce) {
    LoopbackPeer peer([](LoopbackPeer& p) {
        p.accept();
        p.closeAll();
    });
    open(peer);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, VI_TMO_INFINITE), VI_SUCCESS);
    std::string text;
    EXPECT_EQ(read(text, 100), VI_ERROR_CONN_LOST);
    ViUInt32 count = 0;
    ViStatus status = VI_SUCCESS;
    // The first writes may still be buffered by the kernel; the loss shows within a few.
    for (int i = 0; i < 20 && status == VI_SUCCESS; ++i)
        status = viWrite(vi, reinterpret_cast<ViConstBuf>("x\n"), 2, &count);
    EXPECT_EQ(status, VI_ERROR_CONN_LOST);
}

TEST_F(SocketSession, WriteSendsExactlyTheCallersBytes) {
    std::promise<std::string> received;
    LoopbackPeer peer([&received](LoopbackPeer& p) {
        test::PeerSocket fd = p.accept();
        std::string bytes;
        char buffer[64];
        long n;
        while ((n = test::receiveBytes(fd, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<size_t>(n));
        received.set_value(bytes);
    });
    open(peer);
    ViUInt32 count = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?"), 5, &count), VI_SUCCESS);
    EXPECT_EQ(count, 5u);
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("abcde"), 5, &count), VI_SUCCESS);
    ASSERT_EQ(viClose(vi), VI_SUCCESS);
    // END appends nothing on a raw socket.
    EXPECT_EQ(received.get_future().get(), "*IDN?abcde");
}

// The identity query reads 100 bytes of a longer reply. Part of the rest is already here
// when the next query is written, the rest and its line feed come a little later: neither
// may become the next answer.
TEST_F(SocketSession, UnreadRestOfAReplyIsDroppedBeforeTheNextQuery) {
    const std::string identity =
        "Vantrel Technologies,VX2040,SIM0001,A.01.00," + std::string(96, 'O');
    std::promise<std::string> secondQuery;
    LoopbackPeer peer([&](LoopbackPeer& p) {
        test::PeerSocket fd = p.accept();
        char buffer[64];
        test::receiveBytes(fd, buffer, sizeof buffer);
        test::writeAll(fd, identity.substr(0, 120));
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        test::writeAll(fd, identity.substr(120) + "\n");
        long n = test::receiveBytes(fd, buffer, sizeof buffer);
        secondQuery.set_value(std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0));
        test::writeAll(fd, "A.02.00\n");
    });
    open(peer);
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 2000), VI_SUCCESS);
    ViUInt32 count = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*idn?\n"), 6, &count), VI_SUCCESS);
    std::string text;
    EXPECT_EQ(read(text, 100), VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(text, identity.substr(0, 100));
    // Let the next 20 bytes arrive before the write.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("rev?\n"), 5, &count), VI_SUCCESS);
    EXPECT_EQ(secondQuery.get_future().get(), "rev?\n");
    EXPECT_EQ(read(text, 100), VI_SUCCESS);
    EXPECT_EQ(text, "A.02.00\n");
}

// A listener whose accept queue is full drops new connection requests, as an unreachable
// host does: the open gives up after a few seconds instead of waiting for TCP to.
TEST(SocketOpen, ConnectThatCannotCompleteGivesUp) {
    uint16_t port = 0;
    test::PeerSocket listener = test::listenOnLoopback(0, port);
    ASSERT_NE(listener, test::kNoPeerSocket);
    std::vector<test::PeerSocket> queued;
    for (int i = 0; i < 4; ++i) queued.push_back(test::startConnect(port));
    ViSession rm = 0, vi = 0;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    std::string name = "TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET";
    EXPECT_EQ(viOpen(rm, name.c_str(), VI_NO_LOCK, 0, &vi), VI_ERROR_TMO);
    EXPECT_EQ(vi, 0u);
    viClose(rm);
    for (test::PeerSocket fd : queued) test::closeSocket(fd);
    test::closeSocket(listener);
}

TEST_F(SocketSession, SessionAttributesDescribeTheResource) {
    LoopbackPeer peer([](LoopbackPeer& p) { p.accept(); });
    open(peer);
    char text[256];
    ASSERT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_CLASS, text), VI_SUCCESS);
    EXPECT_STREQ(text, "SOCKET");
    ViUInt16 value = 0;
    ASSERT_EQ(viGetAttribute(vi, VI_ATTR_INTF_TYPE, &value), VI_SUCCESS);
    EXPECT_EQ(value, VI_INTF_TCPIP);
    ASSERT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_ADDR, text), VI_SUCCESS);
    EXPECT_STREQ(text, "127.0.0.1");
    ASSERT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_PORT, &value), VI_SUCCESS);
    EXPECT_EQ(value, peer.port());
    unsigned char termChar[3] = {0xEE, 0xEE, 0xEE};
    ASSERT_EQ(viGetAttribute(vi, VI_ATTR_TERMCHAR, termChar + 1), VI_SUCCESS);
    EXPECT_EQ(termChar[0], 0xEE);
    EXPECT_EQ(termChar[1], '\n');
    EXPECT_EQ(termChar[2], 0xEE);
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TERMCHAR_EN, 2), VI_ERROR_NSUP_ATTR_STATE);
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_INTF_TYPE, 1), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(viGetAttribute(vi, VI_ATTR_TCPIP_HISLIP_VERSION, text), VI_ERROR_NSUP_ATTR);
    // Closing the manager closes its sessions.
    ASSERT_EQ(viClose(rm), VI_SUCCESS);
    rm = 0;
    EXPECT_EQ(viClear(vi), VI_ERROR_INV_OBJECT);
}

}  // namespace
}  // namespace vantrelvisa
