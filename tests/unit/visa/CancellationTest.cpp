// viTerminate and viClose from another thread end a read or write that is blocked on a
// silent SOCKET device at once, and leave no session behind that a late call could touch.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeer.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {
namespace {

using test::LoopbackPeer;
using Clock = std::chrono::steady_clock;

// Far longer than any margin below: a call that ends on its own timeout fails the test.
constexpr ViUInt32 kLongTimeoutMs = 10000;
constexpr auto kPromptly = std::chrono::milliseconds(500);

// A device that accepts every connection and says nothing until it is sent "go\n", then
// answers "answer\n". It never reads anything else, so a large write fills the socket.
void silentUntilGo(LoopbackPeer& peer) {
    std::vector<std::thread> connections;
    for (int fd; (fd = peer.accept()) >= 0;) {
        connections.emplace_back([fd] {
            char go[3];
            if (test::readExact(fd, go, sizeof go) && std::string(go, 3) == "go\n")
                test::writeAll(fd, std::string("answer\n"));
        });
    }
    for (auto& thread : connections) thread.join();
}

class Cancellation : public testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS); }
    void TearDown() override { viClose(rm); }
    ViSession open() {
        ViSession vi = 0;
        std::string name = "TCPIP0::127.0.0.1::" + std::to_string(peer.port()) + "::SOCKET";
        EXPECT_EQ(viOpen(rm, name.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS);
        EXPECT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, kLongTimeoutMs), VI_SUCCESS);
        return vi;
    }
    static ViStatus read(ViSession vi, std::string& text) {
        char buffer[64];
        ViUInt32 count = 0;
        ViStatus status = viRead(vi, reinterpret_cast<ViPBuf>(buffer), sizeof buffer, &count);
        text.assign(buffer, count);
        return status;
    }
    LoopbackPeer peer{silentUntilGo};
    ViSession rm = 0;
};

// Starts `call` in a thread, waits until it is blocked, runs `cancel` and returns the
// call's status and how long it went on after `cancel`.
template <typename Call, typename Cancel>
std::pair<ViStatus, Clock::duration> cancelWhileBlocked(Call call, Cancel cancel) {
    auto pending = std::async(std::launch::async, call);
    EXPECT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    auto cancelled = Clock::now();
    EXPECT_EQ(cancel(), VI_SUCCESS);
    ViStatus status = pending.get();
    return {status, Clock::now() - cancelled};
}

TEST_F(Cancellation, TerminateEndsABlockedReadAndTheSessionGoesOn) {
    ViSession vi = open();
    std::string text;
    auto [status, took] = cancelWhileBlocked([&] { return read(vi, text); },
                                             [&] { return viTerminate(vi, VI_NULL, VI_NULL); });
    EXPECT_EQ(status, VI_ERROR_ABORT);
    EXPECT_LT(took, kPromptly);
    // Only the call in progress was ended: the next exchange works.
    ViUInt32 count = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("go\n"), 3, &count), VI_SUCCESS);
    EXPECT_EQ(read(vi, text), VI_SUCCESS);
    EXPECT_EQ(text, "answer\n");
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
}

TEST_F(Cancellation, CloseEndsABlockedReadAndAWriteThatFilledTheSocket) {
    ViSession reader = open();
    std::string text;
    auto [readStatus, readTook] =
        cancelWhileBlocked([&] { return read(reader, text); }, [&] { return viClose(reader); });
    EXPECT_EQ(readStatus, VI_ERROR_ABORT);
    EXPECT_LT(readTook, kPromptly);

    ViSession writer = open();
    std::vector<unsigned char> big(64 << 20, 'x');
    ViUInt32 written = 0;
    auto [writeStatus, writeTook] = cancelWhileBlocked(
        [&] { return viWrite(writer, big.data(), static_cast<ViUInt32>(big.size()), &written); },
        [&] { return viClose(writer); });
    EXPECT_EQ(writeStatus, VI_ERROR_ABORT);
    EXPECT_LT(writeTook, kPromptly);
    EXPECT_LT(written, big.size());
    // The handles are gone; a late call gets nothing.
    EXPECT_EQ(viRead(reader, nullptr, 0, nullptr), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viTerminate(writer, VI_NULL, VI_NULL), VI_ERROR_INV_OBJECT);
}

// Run under AddressSanitizer: the session must outlive every call that still holds it,
// however a close in one thread and a read in another interleave.
TEST_F(Cancellation, CloseRacingAReadNeverTouchesAFreedSession) {
    for (int round = 0; round < 200; ++round) {
        ViSession vi = open();
        std::string text;
        auto started = Clock::now();
        std::thread reader([&] {
            ViStatus status = read(vi, text);
            // Ended while blocked, or refused because the close came first.
            EXPECT_TRUE(status == VI_ERROR_ABORT || status == VI_ERROR_INV_OBJECT) << status;
        });
        std::this_thread::sleep_for(std::chrono::microseconds(round % 20 * 50));
        EXPECT_EQ(viClose(vi), VI_SUCCESS);
        reader.join();
        ASSERT_LT(Clock::now() - started, kPromptly) << "round " << round;
    }
}

TEST_F(Cancellation, TerminateChecksItsArguments) {
    ViSession vi = open();
    EXPECT_EQ(viTerminate(vi, 1, VI_NULL), VI_ERROR_INV_DEGREE);
    EXPECT_EQ(viTerminate(vi, VI_NULL, 7), VI_ERROR_INV_JOB_ID);
    EXPECT_EQ(viTerminate(rm, VI_NULL, VI_NULL), VI_ERROR_NSUP_OPER);
    // A terminate with no call running does not end the next call.
    EXPECT_EQ(viTerminate(vi, VI_NULL, VI_NULL), VI_SUCCESS);
    ViUInt32 count = 0;
    ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("go\n"), 3, &count), VI_SUCCESS);
    std::string text;
    EXPECT_EQ(read(vi, text), VI_SUCCESS);
}

}  // namespace
}  // namespace vantrelvisa
