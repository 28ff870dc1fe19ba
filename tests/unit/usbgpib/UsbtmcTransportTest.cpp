/*
 * Exercises UsbtmcTransport against a pseudo-terminal that plays the /dev/usbtmcN node, with the
 * driver's ioctls supplied as a function the transport is opened with. scriptedIoctl behaves as a
 * current driver and records every request in the DriverScript that the global script points to.
 * noIoctl refuses all requests, as a plain terminal does, and srqIoctl only handles
 * service-request waits. SetUp points script at the fixture's own DriverScript before any open,
 * and TearDown clears it. Reads, writes, termination characters, EOM joining, clear, status byte,
 * control transfers, cancellation, service requests and the mapping of errors to VISA statuses are
 * checked.
 */
#include <fcntl.h>
#include <sys/ioctl.h>
// The driver's ioctl numbers; it needs the _IO macros of sys/ioctl.h first.
#include <gtest/gtest.h>
#include <linux/usb/tmc.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "Cancellation.h"
#include "FakeSysfs.h"
#include "usb/UsbtmcTransport.h"

namespace vantrelvisa {
namespace {

using testing_support::FakeSysfs;
using testing_support::TempFolder;

// A pseudo-terminal in raw mode stands in for /dev/usbtmcN: the transport opens the
// terminal side by path, the test plays the instrument on the master side.
class StandInNode {
  public:
    // Opens a master, unlocks its terminal side and records its path; any failing step leaves
    // keeper_ at -1, so usable() is false and the fixture skips.
    StandInNode() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        path_ = ptsname(master_);
        // Keep one terminal-side descriptor open so raw mode sticks between opens.
        keeper_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        // Raw mode stops the terminal line discipline from translating newlines or holding input
        // back for a whole line, so bytes pass through as written.
        termios mode{};
        if (keeper_ < 0 || tcgetattr(keeper_, &mode) != 0) return;
        cfmakeraw(&mode);
        tcsetattr(keeper_, TCSANOW, &mode);
    }
    ~StandInNode() {
        if (keeper_ >= 0) ::close(keeper_);
        if (master_ >= 0) ::close(master_);
    }
    bool usable() const { return keeper_ >= 0; }
    const std::string& path() const { return path_; }

    // Writes to the master, so the bytes become readable on the terminal side the transport
    // opened.
    void send(const std::string& bytes) const {
        ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything the transport wrote, waiting briefly for the first byte.
    std::string received() const {
        std::string bytes;
        pollfd watch{master_, POLLIN, 0};
        // Waits up to 1000 ms for the first byte, then keeps reading while more arrives within 50
        // ms, so the result is everything written before the line went quiet.
        while (::poll(&watch, 1, bytes.empty() ? 1000 : 50) > 0) {
            char chunk[256];
            ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n <= 0) break;
            bytes.append(chunk, static_cast<size_t>(n));
        }
        return bytes;
    }

  private:
    int master_ = -1;
    int keeper_ = -1;
    std::string path_;
};

// ioctl(2) of a current usbtmc driver, recorded; MSG_IN_ATTR answers from a script and
// may hand the next transfer of a message to the stand-in node first.
struct DriverScript {
    // Every ioctl request number in order, API_VERSION included.
    std::vector<unsigned long> requests;
    // Values passed with SET_TIMEOUT, in milliseconds.
    std::vector<uint32_t> timeouts;
    std::vector<int> eomFlags;
    // Each MSG_IN_ATTR pops one entry, so a test queues one per transfer the transport will ask
    // about. A non-empty string is written to the node before the attribute is returned, so the
    // next read finds it waiting.
    std::deque<std::pair<uint8_t, std::string>> responses;  // EOM bit, next transfer
    const StandInNode* node = nullptr;
    int failWith = 0;  // errno for every request but API_VERSION when nonzero
    // Stays -1 until AUTO_ABORT is requested, then holds the flag given.
    int autoAbort = -1;
    // bRequest of each control transfer, in order.
    std::vector<int> controlRequests;
};
// Global because the ioctl functions take no context; set by SetUp and cleared by TearDown.
DriverScript* script = nullptr;

int scriptedIoctl(int, unsigned long request, void* argument) {
    script->requests.push_back(request);
    // The version query succeeds with 3 even when failWith is set, so failWith only reaches the
    // other requests.
    if (request == USBTMC_IOCTL_API_VERSION) {
        *static_cast<uint32_t*>(argument) = 3;
        return 0;
    }
    if (script->failWith) {
        errno = script->failWith;
        return -1;
    }
    if (request == USBTMC_IOCTL_SET_TIMEOUT)
        script->timeouts.push_back(*static_cast<uint32_t*>(argument));
    if (request == USBTMC_IOCTL_EOM_ENABLE)
        script->eomFlags.push_back(*static_cast<uint8_t*>(argument));
    if (request == USBTMC_IOCTL_MSG_IN_ATTR) {
        auto [eom, next] = script->responses.front();
        script->responses.pop_front();
        *static_cast<uint8_t*>(argument) = eom;
        if (!next.empty()) script->node->send(next);
    }
    if (request == USBTMC488_IOCTL_READ_STB) *static_cast<uint8_t*>(argument) = 0x50;
    if (request == USBTMC_IOCTL_CTRL_REQUEST) {
        // A device that answers every incoming control request with two bytes.
        auto* control = static_cast<usbtmc_ctrlrequest*>(argument);
        script->controlRequests.push_back(control->req.bRequest);
        // A host-to-device request, with direction bit 0x80 clear, reports its whole wLength as
        // sent.
        if (!(control->req.bRequestType & 0x80)) return control->req.wLength;
        const uint8_t answer[2] = {0x12, 0x34};
        // Device-to-host copies at most two bytes and fewer when wLength is smaller: wLength 24
        // returns 2, and wLength 1 returns 1 with only 0x12 written.
        std::memcpy(control->data, answer, std::min<size_t>(2, control->req.wLength));
        return std::min<int>(2, control->req.wLength);
    }
    if (request == USBTMC_IOCTL_AUTO_ABORT) script->autoAbort = *static_cast<uint8_t*>(argument);
    return 0;
}

// A node that knows none of the driver's ioctls, as a pseudo-terminal does.
int noIoctl(int, unsigned long, void*) {
    errno = ENOTTY;
    return -1;
}

class UsbtmcTransportTest : public testing::Test {
  protected:
    void SetUp() override {
        if (!node.usable()) GTEST_SKIP() << "no pseudo-terminal to stand in for the node";
        // script must point at this test's DriverScript before open, since opening already issues
        // ioctls such as AUTO_ABORT.
        script = &driver;
        driver.node = &node;
    }
    void TearDown() override { script = nullptr; }

    // Replaces any transport opened earlier, so a test can reopen the same node with another ioctl
    // function.
    void open(UsbtmcTransport::IoctlCall call) {
        std::string detail;
        ASSERT_EQ(UsbtmcTransport::openNode(node.path(), call, transport, detail), VI_SUCCESS)
            << detail;
    }
    // Reads into a buffer of exactly capacity bytes and returns only the received count as text;
    // the default deadline is 2000 ms from the call.
    ViStatus read(size_t capacity, std::string& text, ReadEnd& why, ReadSettings settings = {},
                  Deadline deadline = Deadline::after(std::chrono::milliseconds(2000))) {
        std::vector<uint8_t> buffer(capacity);
        size_t count = 0;
        ViStatus status = transport->read(buffer.data(), capacity, settings, deadline, count, why);
        text.assign(reinterpret_cast<const char*>(buffer.data()), count);
        return status;
    }
    ViStatus write(const std::string& text, bool end, size_t& written) {
        return transport->write(reinterpret_cast<const uint8_t*>(text.data()), text.size(), end,
                                Deadline::after(std::chrono::milliseconds(2000)), written);
    }

    StandInNode node;
    DriverScript driver;
    std::unique_ptr<Transport> transport;
};

TEST_F(UsbtmcTransportTest, OpensTheMatchedNodeThroughSysfsAndExchangesAMessage) {
    TempFolder folder;
    FakeSysfs sysfs(folder.path() / "sys");
    FakeSysfs::Device scope;
    sysfs.registerDriver();
    sysfs.addDevice(scope);
    sysfs.addInterface(scope, {.node = "usbtmc4"});
    std::filesystem::create_directories(folder.path() / "dev");
    // The symlink puts the pseudo-terminal where the node named in the fake sysfs, usbtmc4, is
    // looked for under the dev root.
    std::filesystem::create_symlink(node.path(), folder.path() / "dev" / "usbtmc4");

    ResourceName name;
    ASSERT_EQ(parseResourceName("USB::0x0957::0x1796::MY5400123::INSTR", name), VI_SUCCESS);
    std::string detail;
    ASSERT_EQ(UsbtmcTransport::openAt({folder.path() / "sys", folder.path() / "dev"}, name,
                                      transport, detail),
              VI_SUCCESS)
        << detail;

    size_t written = 0;
    ASSERT_EQ(write("*IDN?\n", true, written), VI_SUCCESS);
    EXPECT_EQ(written, 6u);
    // The node receives the written bytes unchanged, with nothing added.
    EXPECT_EQ(node.received(), "*IDN?\n");
    node.send("VANTREL,VX2040,SIM0001,A.01.00\n");
    std::string reply;
    ReadEnd why{};
    ASSERT_EQ(read(100, reply, why), VI_SUCCESS);
    EXPECT_EQ(reply, "VANTREL,VX2040,SIM0001,A.01.00\n");
    EXPECT_EQ(why, ReadEnd::end);
}

TEST_F(UsbtmcTransportTest, MissingNodeIsReportedAsNotFound) {
    TempFolder folder;
    FakeSysfs sysfs(folder.path() / "sys");
    FakeSysfs::Device scope;
    sysfs.registerDriver();
    sysfs.addDevice(scope);
    sysfs.addInterface(scope, {.node = "usbtmc9"});
    ResourceName name;
    ASSERT_EQ(parseResourceName("USB::0x0957::0x1796::MY5400123::INSTR", name), VI_SUCCESS);
    std::string detail;
    EXPECT_EQ(UsbtmcTransport::openAt({folder.path() / "sys", folder.path() / "dev"}, name,
                                      transport, detail),
              VI_ERROR_RSRC_NFOUND);
    // No dev/usbtmc9 is created, so the open fails on the missing node and leaves transport empty.
    EXPECT_NE(detail.find("usbtmc9 does not exist"), std::string::npos) << detail;
    EXPECT_FALSE(transport);
}

TEST_F(UsbtmcTransportTest, WithoutDriverIoctlsAShortReadEndsTheMessageAndAFullOneMayNot) {
    open(noIoctl);
    node.send("ABCDEF");
    std::string text;
    ReadEnd why{};
    // Six bytes wait but the buffer holds four, so the read fills it and ends with maxCount rather
    // than end.
    ASSERT_EQ(read(4, text, why), VI_SUCCESS);
    EXPECT_EQ(text, "ABCD");
    EXPECT_EQ(why, ReadEnd::maxCount);
    // The remaining two bytes come back short of the capacity, which without driver ioctls counts
    // as the end of the message.
    ASSERT_EQ(read(4, text, why), VI_SUCCESS);
    EXPECT_EQ(text, "EF");
    EXPECT_EQ(why, ReadEnd::end);
}

TEST_F(UsbtmcTransportTest, TerminationCharacterSplitsATransferAndKeepsTheRest) {
    open(noIoctl);
    node.send("1\n22\n333");
    ReadSettings lines{true, '\n'};
    std::string text;
    ReadEnd why{};
    // The three lines are sent in one write; stopping at the first \n leaves 22\n333 kept in the
    // transport.
    ASSERT_EQ(read(64, text, why, lines), VI_SUCCESS);
    EXPECT_EQ(text, "1\n");
    EXPECT_EQ(why, ReadEnd::termChar);
    // The rest of that transfer is served without asking the device again.
    ASSERT_EQ(read(2, text, why, lines), VI_SUCCESS);
    EXPECT_EQ(text, "22");
    EXPECT_EQ(why, ReadEnd::maxCount);
    // The kept \n is served on its own as a termChar end.
    ASSERT_EQ(read(64, text, why, lines), VI_SUCCESS);
    EXPECT_EQ(text, "\n");
    EXPECT_EQ(why, ReadEnd::termChar);
    // 333 neither fills the 64-byte buffer nor ends with \n, so it ends as a short transfer.
    ASSERT_EQ(read(64, text, why, lines), VI_SUCCESS);
    EXPECT_EQ(text, "333");
    EXPECT_EQ(why, ReadEnd::end);
}

TEST_F(UsbtmcTransportTest, SilentDeviceTimesOutAndKeepsWhatArrived) {
    open(noIoctl);
    std::string text;
    ReadEnd why{};
    // Nothing is sent, so the 30 ms deadline passes and the read reports a timeout with zero
    // bytes.
    EXPECT_EQ(read(16, text, why, {}, Deadline::after(std::chrono::milliseconds(30))),
              VI_ERROR_TMO);
    EXPECT_EQ(text, "");
}

TEST_F(UsbtmcTransportTest, TerminateFromAnotherThreadEndsAWaitingReadAtOnce) {
    open(noIoctl);
    Cancellation cancellation;
    ASSERT_EQ(cancellation.beginCall(), VI_SUCCESS);
    std::string text;
    ReadEnd why{};
    auto pending = std::async(std::launch::async, [&] {
        return read(16, text, why, {},
                    Deadline::after(std::chrono::seconds(10)).cancellableBy(&cancellation));
    });
    // After 100 ms the read must still be waiting, which shows it blocks on the silent node.
    ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    auto cancelled = std::chrono::steady_clock::now();
    cancellation.terminate();
    EXPECT_EQ(pending.get(), VI_ERROR_ABORT);
    // The read must end within 500 ms of terminate, far earlier than its 10 s deadline.
    EXPECT_LT(std::chrono::steady_clock::now() - cancelled, std::chrono::milliseconds(500));
}

TEST_F(UsbtmcTransportTest, ControlTransfersGoThroughTheDriverWhenItHasThem) {
    open(scriptedIoctl);
    UsbSetup setup;
    setup.requestType = 0xA1;  // class request, device to host
    setup.request = 7;         // USBTMC GET_CAPABILITIES
    setup.length = 24;
    uint8_t buffer[24] = {};
    size_t moved = 0;
    const Deadline deadline = Deadline::after(std::chrono::milliseconds(2000));
    ASSERT_EQ(transport->usbControl(setup, buffer, moved, deadline), VI_SUCCESS);
    // scriptedIoctl copies two bytes although 24 were asked, so moved reports 2.
    EXPECT_EQ(moved, 2u);
    EXPECT_EQ(buffer[0], 0x12);
    EXPECT_EQ(buffer[1], 0x34);
    EXPECT_EQ(driver.controlRequests, std::vector<int>{7});

    open(noIoctl);
    // With no driver ioctls the transfer is refused, and moved drops from its earlier 2 to 0.
    EXPECT_EQ(transport->usbControl(setup, buffer, moved, deadline), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(moved, 0u);
}

TEST_F(UsbtmcTransportTest, CurrentDriverJoinsTransfersUntilTheEndOfMessageBit) {
    open(scriptedIoctl);
    // The first transfer lacks EOM; reading its attributes brings the second.
    driver.responses = {{0, "EF\n"}, {1, ""}};
    node.send("ABCD");
    std::string text;
    ReadEnd why{};
    // The read joins ABCD and EF\n into one message and stops only at the second transfer's EOM
    // bit.
    ASSERT_EQ(read(100, text, why), VI_SUCCESS);
    EXPECT_EQ(text, "ABCDEF\n");
    EXPECT_EQ(why, ReadEnd::end);

    // Exactly the requested count with EOM is a complete message, not a full buffer.
    driver.responses = {{1, ""}};
    node.send("XYZ");
    ASSERT_EQ(read(3, text, why), VI_SUCCESS);
    EXPECT_EQ(text, "XYZ");
    EXPECT_EQ(why, ReadEnd::end);
}

TEST_F(UsbtmcTransportTest, CurrentDriverGetsTimeoutEomFlagAndClearThroughIoctls) {
    open(scriptedIoctl);
    // Timed-out transfers are aborted on the device by the driver.
    EXPECT_EQ(driver.autoAbort, 1);
    size_t written = 0;
    ASSERT_EQ(write("DATA", false, written), VI_SUCCESS);
    ASSERT_EQ(write("MORE\n", true, written), VI_SUCCESS);
    ASSERT_EQ(write("AGAIN\n", true, written), VI_SUCCESS);
    // All three writes reach the node back to back, in order.
    EXPECT_EQ(node.received(), "DATAMORE\nAGAIN\n");
    // The flag is set when it changes, not for every write.
    EXPECT_EQ(driver.eomFlags, (std::vector<int>{0, 1}));
    ASSERT_FALSE(driver.timeouts.empty());
    // The first timeout is the 2000 ms deadline's remaining time in milliseconds, a little under
    // 2000 once elapsed time is taken off.
    EXPECT_GE(driver.timeouts.front(), 1900u);
    EXPECT_LE(driver.timeouts.front(), 2000u);

    // The driver refuses less than 100 ms; an immediate timeout asks for that.
    driver.responses = {{1, ""}};
    node.send("R");
    std::string text;
    ReadEnd why{};
    ASSERT_EQ(read(8, text, why, {}, Deadline::after(std::chrono::milliseconds(0))), VI_SUCCESS);
    // The read still returns the waiting R although its deadline had already passed when it
    // started.
    EXPECT_EQ(driver.timeouts.back(), 100u);

    ASSERT_EQ(transport->clear(Deadline::after(std::chrono::milliseconds(2000))), VI_SUCCESS);
    // Clear goes out as the CLEAR ioctl, the last request made.
    EXPECT_EQ(driver.requests.back(), static_cast<unsigned long>(USBTMC_IOCTL_CLEAR));
    uint16_t stb = 0;
    ASSERT_EQ(transport->readStatusByte(stb, Deadline::after(std::chrono::milliseconds(2000))),
              VI_SUCCESS);
    // 0x50 is what scriptedIoctl writes for READ_STB.
    EXPECT_EQ(stb, 0x50);
}

TEST_F(UsbtmcTransportTest, ClearDiscardsBytesKeptAfterATerminationCharacter) {
    open(scriptedIoctl);
    driver.responses = {{1, ""}};
    // A\nSTALE arrives as one transfer; stopping at \n keeps STALE in the transport.
    node.send("A\nSTALE");
    std::string text;
    ReadEnd why{};
    ASSERT_EQ(read(64, text, why, {true, '\n'}), VI_SUCCESS);
    ASSERT_EQ(text, "A\n");
    ASSERT_EQ(transport->clear(Deadline::after(std::chrono::milliseconds(2000))), VI_SUCCESS);
    driver.responses = {{1, ""}};
    node.send("FRESH");
    // After clear the read returns only FRESH, so STALE was dropped rather than served first.
    ASSERT_EQ(read(64, text, why), VI_SUCCESS);
    EXPECT_EQ(text, "FRESH");
}

TEST_F(UsbtmcTransportTest, NewMessageDropsBytesKeptAfterATerminationCharacter) {
    open(scriptedIoctl);
    driver.responses = {{1, ""}};
    node.send("A\nSTALE");
    std::string text;
    ReadEnd why{};
    ASSERT_EQ(read(64, text, why, {true, '\n'}), VI_SUCCESS);
    ASSERT_EQ(text, "A\n");
    // The rest answered the old query; the device drops its own rest on the new command.
    size_t written = 0;
    // Writing a new message drops STALE as clear does, so the next read starts with the answer to
    // NEXT?.
    ASSERT_EQ(write("NEXT?\n", true, written), VI_SUCCESS);
    EXPECT_EQ(node.received(), "NEXT?\n");
    driver.responses = {{1, ""}};
    node.send("FRESH");
    ASSERT_EQ(read(64, text, why), VI_SUCCESS);
    EXPECT_EQ(text, "FRESH");
}

TEST_F(UsbtmcTransportTest, DriverErrorsBecomeVisaStatuses) {
    open(scriptedIoctl);
    size_t written = 0;
    // The transport is already open, so failWith reaches each later call: ETIMEDOUT gives a
    // timeout, ENODEV a lost connection and EPIPE a plain I/O error.
    driver.failWith = ETIMEDOUT;
    EXPECT_EQ(transport->clear(Deadline::after(std::chrono::milliseconds(2000))), VI_ERROR_TMO);
    driver.failWith = ENODEV;
    EXPECT_EQ(write("X", true, written), VI_ERROR_CONN_LOST);
    driver.failWith = EPIPE;
    uint16_t stb = 0;
    EXPECT_EQ(transport->readStatusByte(stb, Deadline::after(std::chrono::milliseconds(2000))),
              VI_ERROR_IO);
}

// A driver that holds `srqsAsserted` requests: its SRQ wait ends at once while one is
// asserted and times out otherwise, and only taking the request's status byte ends it, as
// the usbtmc driver does. It knows no other ioctl.
std::atomic<int> srqsAsserted{0};
int srqIoctl(int, unsigned long request, void* argument) {
    // GET_SRQ_STB takes one asserted request and hands back 0x50; with none asserted it fails with
    // ENOMSG.
    if (request == USBTMC_IOCTL_GET_SRQ_STB) {
        if (srqsAsserted == 0) {
            errno = ENOMSG;
            return -1;
        }
        --srqsAsserted;
        *static_cast<uint8_t*>(argument) = 0x50;
        return 0;
    }
    if (request != USBTMC488_IOCTL_WAIT_SRQ) {
        errno = ENOTTY;
        return -1;
    }
    // While a request is asserted the wait returns at once, every time, until GET_SRQ_STB takes
    // it.
    if (srqsAsserted > 0) return 0;
    uint32_t waitMs = *static_cast<uint32_t*>(argument);
    // Sleeps at most 5 ms whatever wait was asked, so a waiter comes round every few milliseconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(waitMs, 5)));
    errno = ETIMEDOUT;
    return -1;
}

TEST_F(UsbtmcTransportTest, ServiceRequestsComeFromTheDriversWaitUntilClose) {
    open(noIoctl);
    const Deadline deadline = Deadline::after(std::chrono::milliseconds(2000));
    // noIoctl has no SRQ wait, so service requests are not supported on that node.
    EXPECT_EQ(transport->startServiceRequests([] {}, deadline), VI_ERROR_NSUP_OPER);

    open(srqIoctl);
    std::atomic<int> notified{0};
    ASSERT_EQ(transport->startServiceRequests([&] { ++notified; }, deadline), VI_SUCCESS);
    srqsAsserted = 1;
    // Polls for up to 5 s, 1000 times 5 ms, for the first notification.
    for (int i = 0; i < 1000 && notified < 1; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // One request, one notification: the waiter took it rather than seeing it again.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(notified, 1);
    uint16_t stb = 0;
    // srqIoctl refuses READ_STB, so the 0x50 here can only be the byte the waiter took with
    // GET_SRQ_STB.
    ASSERT_EQ(transport->readStatusByte(stb, deadline), VI_SUCCESS);
    EXPECT_EQ(stb, 0x50);
    // Closing stops the waits before the node goes; a request after that reaches nobody.
    EXPECT_EQ(transport->close(deadline), VI_SUCCESS);
    srqsAsserted = 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(notified, 1);
    // srqsAsserted is a global, so it is reset for later tests.
    srqsAsserted = 0;
}

TEST(UsbtmcOpenFailure, GivesAStatusAndASentenceForEachReason) {
    struct Case {
        int error;
        ViStatus status;
        const char* words;
    };
    // Each case pairs an errno with the status and a phrase its detail must contain; EACCES
    // appears twice to check two phrases of the same sentence.
    const Case cases[] = {
        {EACCES, VI_ERROR_RSRC_BUSY, "Permission denied on /dev/usbtmc0"},
        {EACCES, VI_ERROR_RSRC_BUSY, "udev rule"},
        {EPERM, VI_ERROR_RSRC_BUSY, "to that group"},
        {ENOENT, VI_ERROR_RSRC_NFOUND, "/dev/usbtmc0 does not exist"},
        {ENODEV, VI_ERROR_RSRC_NFOUND, "was disconnected"},
        {EBUSY, VI_ERROR_RSRC_BUSY, "in use by another program"},
        {EIO, VI_ERROR_SYSTEM_ERROR, "Cannot open /dev/usbtmc0"},
    };
    for (const Case& c : cases) {
        std::string detail;
        EXPECT_EQ(usbtmcOpenFailure(c.error, "/dev/usbtmc0", detail), c.status) << c.error;
        EXPECT_NE(detail.find(c.words), std::string::npos) << detail;
        // viStatusDesc prefixes the status name and has 256 bytes in all.
        EXPECT_LT(detail.size(), 200u) << detail;
    }
}

}  // namespace
}  // namespace vantrelvisa
