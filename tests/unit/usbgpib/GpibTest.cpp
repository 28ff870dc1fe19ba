#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "Cancellation.h"
#include "FailureDetail.h"
#include "StandInGpib.h"
#include "gpib/GpibTimeout.h"
#include "gpib/GpibTransport.h"

namespace vantrelvisa {
namespace {

// Each timeout maps to the smallest constant whose duration is at least the requested time. For
// example, 2 ms gets T3ms (6), 301 ms gets T1s (11), and 30001 ms skips T30s for 15.
TEST(GpibTimeout, PicksTheShortestConstantThatIsNotShorter) {
    struct Case {
        uint32_t ms;
        int constant;
    };
    const Case cases[] = {
        {0, 1},  // T10us: immediate still waits the shortest time
        {1, 5},  // T1ms
        {2, 6},  // T3ms
        {10, 7},
        {11, 8},
        {100, 9},
        {300, 10},
        {301, 11},
        {1000, 11},
        {1001, 12},
        {2000, 12},  // pyvisa's default
        {3000, 12},
        {5000, 13},
        {10000, 13},
        {20000, 14},
        {30000, 14},
        {30001, 15},
        {1000000, 17},  // T1000s
        {1000001, 17},  // beyond the table: the longest finite value, not forever
        {0xFFFFFFFEu, 17},
        {0xFFFFFFFFu, 0},  // VI_TMO_INFINITE: TNONE
    };
    for (const Case& c : cases) EXPECT_EQ(gpibTimeoutFor(c.ms), c.constant) << c.ms << " ms";
}

// The timeout bit in ibsta outranks iberr, so EABO with TIMO is a timeout. Without it, iberr alone
// picks the status, and an unlisted code such as 14 falls back to VI_ERROR_IO.
TEST(GpibFailureStatus, TimeoutFirstThenByIberr) {
    struct Case {
        int ibsta;
        int iberr;
        ViStatus status;
    };
    const Case cases[] = {
        {gpib::kErr | gpib::kTimo, gpib::kEabo, VI_ERROR_TMO},
        {gpib::kErr, gpib::kEabo, VI_ERROR_ABORT},
        {gpib::kErr, gpib::kEnol, VI_ERROR_NLISTENERS},
        {gpib::kErr, gpib::kEcic, VI_ERROR_NCIC},
        {gpib::kErr, gpib::kEneb, VI_ERROR_INTF_NUM_NCONFIG},
        {gpib::kErr, gpib::kEdvr, VI_ERROR_SYSTEM_ERROR},
        {gpib::kErr, gpib::kEarg, VI_ERROR_INV_PARAMETER},
        {gpib::kErr, gpib::kEcap, VI_ERROR_NSUP_OPER},
        {gpib::kErr, 14 /* EBUS */, VI_ERROR_IO},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gpibFailureStatus({c.ibsta, c.iberr, 0}), c.status) << c.iberr;
}

// Loads the stand-in library a second time (the same handle) to script its device. Runs
// against a build with only the error globals and one with per-thread getters.
class GpibTransportTest : public testing::TestWithParam<const char*> {
  protected:
    // Resetting the state to its defaults keeps scripting done by an earlier test from leaking
    // into this one.
    void SetUp() override {
        handle = dlopen(GetParam(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        auto stateCall = reinterpret_cast<StandInGpibStateCall>(dlsym(handle, "standInGpibState"));
        ASSERT_NE(stateCall, nullptr);
        device = stateCall();
        *device = StandInGpibState{};
    }
    // The transport is destroyed first because its destructor still calls into the library to take
    // the descriptor offline, which must happen before dlclose.
    void TearDown() override {
        transport.reset();
        if (handle) dlclose(handle);
    }

    // Only the I/O timeout is set, and it feeds the timeout constant passed to ibdev. On failure,
    // detail receives the explanation and transport stays empty.
    ViStatus open(const char* resource, uint32_t timeoutMs = 2000) {
        ResourceName name;
        EXPECT_EQ(parseResourceName(resource, name), VI_SUCCESS);
        OpenSettings settings;
        settings.ioTimeoutMs = timeoutMs;
        return GpibTransport::openWith(GetParam(), name, settings, transport, detail);
    }
    static Deadline twoSeconds() { return Deadline::after(std::chrono::milliseconds(2000)); }
    // The text keeps exactly count bytes even when the status is an error, which the timeout test
    // relies on.
    ViStatus read(size_t capacity, std::string& text, ReadEnd& why, ReadSettings settings = {}) {
        std::vector<uint8_t> buffer(capacity);
        size_t count = 0;
        ViStatus status =
            transport->read(buffer.data(), capacity, settings, twoSeconds(), count, why);
        text.assign(reinterpret_cast<const char*>(buffer.data()), count);
        return status;
    }
    ViStatus write(const std::string& text, bool end) {
        size_t written = 0;
        ViStatus status = transport->write(reinterpret_cast<const uint8_t*>(text.data()),
                                           text.size(), end, twoSeconds(), written);
        // Writes are all or nothing: a failed write must report zero bytes written.
        EXPECT_EQ(written, status == VI_SUCCESS ? text.size() : 0u);
        return status;
    }

    void* handle = nullptr;
    StandInGpibState* device = nullptr;
    std::unique_ptr<Transport> transport;
    std::string detail;
};

TEST_P(GpibTransportTest, OpensTheDeviceWithEoiAndTheMappedTimeout) {
    ASSERT_EQ(open("GPIB1::7::INSTR"), VI_SUCCESS) << detail;
    EXPECT_EQ(device->board, 1);
    EXPECT_EQ(device->pad, 7);
    EXPECT_EQ(device->sad, 0);
    EXPECT_EQ(device->openTimeout, 12);  // T3s for 2000 ms
    EXPECT_EQ(device->sendEoi, 1);
    EXPECT_EQ(device->openEos, 0);
    EXPECT_EQ(device->openDescriptors, 1);

    transport.reset();  // the descriptor goes offline with the transport
    EXPECT_EQ(device->openDescriptors, 0);

    ASSERT_EQ(open("GPIB0::7::3::INSTR", 10000), VI_SUCCESS) << detail;
    // The secondary address 3 reaches ibdev as 0x60 + 3 = 0x63, and 10000 ms maps to T10s.
    EXPECT_EQ(device->sad, 0x63);
    EXPECT_EQ(device->openTimeout, 13);  // T10s
    // An explicit close releases the descriptor just as destruction does.
    ASSERT_EQ(transport->close(twoSeconds()), VI_SUCCESS);
    EXPECT_EQ(device->openDescriptors, 0);
}

TEST_P(GpibTransportTest, WritesWithEoiOnlyWhenTheMessageEnds) {
    ASSERT_EQ(open("GPIB0::7::INSTR"), VI_SUCCESS) << detail;
    // Without end, the bytes go out with EOI off. Only the final write of the message raises it.
    ASSERT_EQ(write(":diag:upd:start? ", false), VI_SUCCESS);
    ASSERT_EQ(write("\n", true), VI_SUCCESS);
    ASSERT_EQ(device->writes.size(), 2u);
    EXPECT_EQ(device->writes[0].data, ":diag:upd:start? ");
    EXPECT_FALSE(device->writes[0].eoi);
    EXPECT_EQ(device->writes[1].data, "\n");
    EXPECT_TRUE(device->writes[1].eoi);
}

TEST_P(GpibTransportTest, ReadsUntilEoiOrTheTerminationCharacter) {
    ASSERT_EQ(open("GPIB0::7::INSTR"), VI_SUCCESS) << detail;
    std::string text;
    ReadEnd why{};

    // The newline is not treated as a terminator, because the termination character is off by
    // default. The read ends on EOI.
    device->output = "+0,\"No error\"\n";
    ASSERT_EQ(read(256, text, why), VI_SUCCESS);
    EXPECT_EQ(text, "+0,\"No error\"\n");
    EXPECT_EQ(why, ReadEnd::end);

    device->output = "1;2;3";
    // Enabling ';' sets EOS to kReos | ';' for this read only. The read stops right after the
    // first ';' and keeps it.
    ASSERT_EQ(read(256, text, why, {true, ';'}), VI_SUCCESS);
    EXPECT_EQ(text, "1;");
    EXPECT_EQ(why, ReadEnd::termChar);
    EXPECT_EQ(device->eos, gpib::kReos | ';');
    ASSERT_EQ(read(256, text, why), VI_SUCCESS);  // termination off again
    EXPECT_EQ(device->eos, 0);
    EXPECT_EQ(text, "2;3");
    EXPECT_EQ(why, ReadEnd::end);

    device->output = "ABCDEF";
    // Four bytes of capacity against six pending bytes ends with maxCount. Reading exactly the
    // remaining two still reports EOI, so end outranks a full buffer.
    ASSERT_EQ(read(4, text, why), VI_SUCCESS);
    EXPECT_EQ(text, "ABCD");
    EXPECT_EQ(why, ReadEnd::maxCount);
    ASSERT_EQ(read(2, text, why), VI_SUCCESS);  // exactly the rest, with EOI
    EXPECT_EQ(text, "EF");
    EXPECT_EQ(why, ReadEnd::end);
}

TEST_P(GpibTransportTest, TimeoutKeepsTheBytesAlreadyRead) {
    ASSERT_EQ(open("GPIB0::7::INSTR"), VI_SUCCESS) << detail;
    // With EOI off and no terminator, the read can only end by timing out, and the four bytes it
    // already has are still returned.
    device->output = "PART";
    device->outputEoi = false;
    std::string text;
    ReadEnd why{};
    EXPECT_EQ(read(64, text, why), VI_ERROR_TMO);
    EXPECT_EQ(text, "PART");
}

// linux-gpib cannot wake a blocked ibrd, so a read that viTerminate may end waits on the
// bus in short slices and stops between them.
TEST_P(GpibTransportTest, CancellableReadWaitsInSlicesAndEndsOnTerminate) {
    ASSERT_EQ(open("GPIB0::7::INSTR"), VI_SUCCESS) << detail;
    Cancellation cancellation;
    // beginCall comes before the read so that the later terminate applies to this call.
    ASSERT_EQ(cancellation.beginCall(), VI_SUCCESS);
    std::vector<uint8_t> buffer(16);
    size_t count = 0;
    ReadEnd why{};
    auto pending = std::async(std::launch::async, [&] {
        return transport->read(
            buffer.data(), buffer.size(), {},
            Deadline::after(std::chrono::seconds(10)).cancellableBy(&cancellation), count, why);
    });
    // The read must still be blocked after 50 ms, proving it waits on the bus rather than
    // returning early.
    ASSERT_EQ(pending.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    cancellation.terminate();
    ASSERT_EQ(pending.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_EQ(pending.get(), VI_ERROR_ABORT);
    // The first timeout set is the 100 ms slice, T100ms (9), not T10s (13) for the 10 s deadline.
    EXPECT_EQ(device->timeoutsSet.front(), 9);  // T100ms
}

// Each remote-enable mode as board-level calls: REN, then the device's listen address
// (UNL, LAD 0x20+7, SAD 0x60+2) and GTL (0x01) or LLO (0x11).
TEST_P(GpibTransportTest, RemoteEnableModesBecomeBusCommands) {
    // Primary address 7 gives LAD 0x27 and secondary 2 gives SAD 0x62, matching the bytes expected
    // in each case.
    ASSERT_EQ(open("GPIB0::7::2::INSTR"), VI_SUCCESS) << detail;
    const struct {
        uint16_t mode;
        const char* bus;
    } cases[] = {
        {VI_GPIB_REN_DEASSERT, "REN0 "},
        {VI_GPIB_REN_ASSERT, "REN1 "},
        {VI_GPIB_REN_DEASSERT_GTL, "3F 27 62 01 REN0 "},
        {VI_GPIB_REN_ASSERT_ADDRESS, "REN1 3F 27 62 "},
        {VI_GPIB_REN_ASSERT_LLO, "REN1 11 "},
        {VI_GPIB_REN_ASSERT_ADDRESS_LLO, "REN1 3F 27 62 11 "},
        {VI_GPIB_REN_ADDRESS_GTL, "3F 27 62 01 "},
    };
    for (const auto& c : cases) {
        device->bus.clear();
        EXPECT_EQ(transport->gpibControlRen(c.mode, twoSeconds()), VI_SUCCESS) << c.mode;
        EXPECT_EQ(device->bus, c.bus) << c.mode;
    }
    EXPECT_EQ(transport->gpibControlRen(7, twoSeconds()), VI_ERROR_INV_MODE);
}

TEST_P(GpibTransportTest, ClearAndTimeoutChangesReachTheLibrary) {
    ASSERT_EQ(open("GPIB0::7::INSTR"), VI_SUCCESS) << detail;
    device->output = "stale";
    // A device clear also discards the output the device had pending.
    ASSERT_EQ(transport->clear(twoSeconds()), VI_SUCCESS);
    EXPECT_EQ(device->clears, 1);
    EXPECT_TRUE(device->output.empty());

    size_t written = 0;
    // The deadline of each call sets the bus timeout: 30000 ms maps to T30s (14), and a deadline
    // of never maps to TNONE (0).
    ASSERT_EQ(transport->write(reinterpret_cast<const uint8_t*>("X"), 1, true,
                               Deadline::after(std::chrono::milliseconds(30000)), written),
              VI_SUCCESS);
    EXPECT_EQ(device->timeout, 14);  // T30s
    ASSERT_EQ(transport->write(reinterpret_cast<const uint8_t*>("Y"), 1, true, Deadline::never(),
                               written),
              VI_SUCCESS);
    EXPECT_EQ(device->timeout, 0);  // TNONE
    // Unchanged timeouts are not set again.
    ASSERT_EQ(transport->write(reinterpret_cast<const uint8_t*>("Z"), 1, true, Deadline::never(),
                               written),
              VI_SUCCESS);
    // The clear's two-second deadline maps to T3s, the value already set at open, so it adds no
    // entry and the list starts at 14.
    EXPECT_EQ(device->timeoutsSet, (std::vector<int>{14, 0}));
}

TEST_P(GpibTransportTest, BusErrorsBecomeVisaStatuses) {
    ASSERT_EQ(open("GPIB0::7::INSTR"), VI_SUCCESS) << detail;
    device->writeError = gpib::kEnol;
    // ENOL during a write means no device is listening, and the helper also checks that zero bytes
    // were counted.
    EXPECT_EQ(write("*IDN?\n", true), VI_ERROR_NLISTENERS);
    // Serial poll and trigger are not in this library: the session says so.
    uint16_t stb = 0;
    EXPECT_EQ(transport->readStatusByte(stb, twoSeconds()), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(transport->trigger(twoSeconds()), VI_ERROR_NSUP_OPER);
}

TEST_P(GpibTransportTest, FailedIbdevSaysWhatToConfigure) {
    struct Case {
        int iberr;
        long count;
        ViStatus status;
        const char* words;
    };
    // For EDVR the count carries the errno, which selects between an unconfigured board (ENOENT)
    // and a permission problem on the device file (EACCES).
    const Case cases[] = {
        {gpib::kEdvr, ENOENT, VI_ERROR_INTF_NUM_NCONFIG, "gpib_config"},
        {gpib::kEdvr, EACCES, VI_ERROR_RSRC_BUSY, "Permission denied on /dev/gpib0"},
        {gpib::kEneb, 0, VI_ERROR_INTF_NUM_NCONFIG, "GPIB board 0 is not present"},
        {gpib::kEarg, 0, VI_ERROR_INV_PARAMETER, "could not open address 7"},
    };
    for (const Case& c : cases) {
        device->devError = c.iberr;
        device->devCount = c.count;
        EXPECT_EQ(open("GPIB0::7::INSTR"), c.status) << c.iberr;
        EXPECT_NE(detail.find(c.words), std::string::npos) << detail;
        // A failed ibdev leaves no transport behind.
        EXPECT_FALSE(transport);
    }
}

// Both library builds run every test. The builds differ in whether the error globals are read
// directly or through per-thread getters.
INSTANTIATE_TEST_SUITE_P(StandIns, GpibTransportTest,
                         testing::Values(STANDIN_GPIB_LIBRARY, STANDIN_GPIB_THREADED_LIBRARY),
                         [](const auto& info) {
                             return std::string(info.index == 0 ? "Globals" : "ThreadGetters");
                         });

TEST(GpibLibraryLoad, MissingOrIncompleteLibraryIsNamedInTheText) {
    ResourceName name;
    ASSERT_EQ(parseResourceName("GPIB0::5::INSTR", name), VI_SUCCESS);
    std::unique_ptr<Transport> transport;
    std::string detail;
    // A library that cannot be loaded, and one that loads but lacks ibdev, both report
    // VI_ERROR_LIBRARY_NFOUND. The detail text tells the two apart.
    EXPECT_EQ(GpibTransport::openWith("libgpib-absent.so.0", name, {}, transport, detail),
              VI_ERROR_LIBRARY_NFOUND);
    EXPECT_NE(detail.find("The GPIB support library is not installed"), std::string::npos)
        << detail;

    // A library that loads but is not linux-gpib.
    EXPECT_EQ(GpibTransport::openWith("libm.so.6", name, {}, transport, detail),
              VI_ERROR_LIBRARY_NFOUND);
    EXPECT_NE(detail.find("lacks ibdev"), std::string::npos) << detail;
    EXPECT_FALSE(transport);
}

TEST(FailureDetail, DescribesOnlyTheStatusItWasRecordedFor) {
    recordFailureDetail(VI_ERROR_LIBRARY_NFOUND, "The GPIB support library is not installed.");
    bool known = false;
    // A recorded detail is appended only when describing the same status. Describing any other
    // status, or describing after clearFailureDetail, omits it.
    EXPECT_EQ(describeStatusWithDetail(VI_ERROR_LIBRARY_NFOUND, known),
              "VI_ERROR_LIBRARY_NFOUND: The GPIB support library is not installed.");
    EXPECT_TRUE(known);
    std::string other = describeStatusWithDetail(VI_ERROR_TMO, known);
    EXPECT_EQ(other.find("GPIB"), std::string::npos) << other;
    clearFailureDetail();
    std::string cleared = describeStatusWithDetail(VI_ERROR_LIBRARY_NFOUND, known);
    EXPECT_EQ(cleared.find("GPIB"), std::string::npos) << cleared;
}

// A linux-gpib with serial polls and ibwait, whose device asserts SRQ when told to.
class GpibServiceRequestTest : public GpibTransportTest {};

TEST_P(GpibServiceRequestTest, RequestIsPolledOnceAndItsByteGoesToTheNextReadStb) {
    ASSERT_EQ(open("GPIB0::7::INSTR"), VI_SUCCESS) << detail;
    device->statusByte = 0x10;
    device->requestingService = true;
    std::atomic<int> notified{0};
    ASSERT_EQ(transport->startServiceRequests([&] { ++notified; }, twoSeconds()), VI_SUCCESS);
    // Polls for up to about five seconds in 5 ms steps for the notification from the
    // service-request thread.
    for (int i = 0; i < 1000 && notified == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(notified, 1);
    // The poll that answered the request took RQS from the device; viReadSTB still sees it.
    uint16_t stb = 0;
    ASSERT_EQ(transport->readStatusByte(stb, twoSeconds()), VI_SUCCESS);
    // The thread's serial poll consumed the request, so the first read returns the saved byte with
    // RQS (0x40) added: 0x10 | 0x40 = 0x50. It does not poll again; the second read polls the
    // device, which now reports plain 0x10.
    EXPECT_EQ(stb, 0x50);
    ASSERT_EQ(transport->readStatusByte(stb, twoSeconds()), VI_SUCCESS);
    EXPECT_EQ(stb, 0x10);
    EXPECT_EQ(transport->close(twoSeconds()), VI_SUCCESS);
    // Two polls in total: one by the service-request handling and one by the second read. Closing
    // adds no further notification.
    EXPECT_EQ(device->serialPolls, 2);
    EXPECT_EQ(notified, 1);
}

INSTANTIATE_TEST_SUITE_P(StandIn, GpibServiceRequestTest, testing::Values(STANDIN_GPIB_SRQ_LIBRARY),
                         [](const auto&) { return std::string("SerialPolls"); });

}  // namespace
}  // namespace vantrelvisa
