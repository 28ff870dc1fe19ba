// The event mechanisms of libvantrelvisa against kestrova-sim: service requests through the
// queue and handlers on every LAN protocol that carries them, and asynchronous I/O.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/SimulatorProcess.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {
namespace {

using kestrova::testing::SimulatorProcess;
using Clock = std::chrono::steady_clock;

// One row of the parameter table. In SetUp, listener is passed to the simulator with port 0, part
// picks the resource string that it announced, and name becomes the test's suffix.
struct ProtocolCase {
    const char* name;
    const char* listener;  // simulator option
    const char* part;      // how its resource string is recognised
};

// What handlers saw, for the test thread to wait on.
struct HandlerLog {
    // Guards every field below. Handlers lock it on the library's thread, and the test thread
    // locks it before it reads the log.
    std::mutex mutex;
    // Each handler notifies after it raises calls. waitFor's predicate checks the count again, so
    // it also catches a call made before the wait began.
    std::condition_variable changed;
    // Counts the runs of both handlers together. After a request that only chain-ending answers,
    // the count goes up by one, not two.
    int calls = 0;
    std::vector<std::string> order;  // which handler ran, in call order
    // The type read from the context through viGetAttribute, not the type argument. This checks
    // that the context itself carries VI_ATTR_EVENT_TYPE.
    ViEventType attributeType = 0;
    // Kept so the test can try the context again after the handler has returned.
    ViEvent lastContext = 0;
    // Compared with the test thread's id to show that the library calls handlers from a thread of
    // its own.
    std::thread::id thread;

    // Returns false after 10 seconds without enough calls. An ASSERT_TRUE on the result then fails
    // instead of hanging the test.
    bool waitFor(int count) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return calls >= count; });
    }
};

// userHandle is the HandlerLog given to viInstallHandler. Returning VI_SUCCESS lets any older
// handler in the chain run as well.
ViStatus recordingHandler(ViSession, ViEventType, ViEvent context, ViAddr userHandle) {
    auto* log = static_cast<HandlerLog*>(userHandle);
    ViEventType type = 0;
    // Read before the lock is taken, and its status is not checked. If the call fails, type stays
    // 0 and the comparison in the test fails.
    viGetAttribute(context, VI_ATTR_EVENT_TYPE, &type);
    std::lock_guard lock(log->mutex);
    log->attributeType = type;
    log->lastContext = context;
    log->thread = std::this_thread::get_id();
    log->order.push_back("recording");
    ++log->calls;
    log->changed.notify_all();
    return VI_SUCCESS;
}

// Installed after recordingHandler: runs first and ends the chain.
ViStatus chainEndingHandler(ViSession, ViEventType, ViEvent, ViAddr userHandle) {
    auto* log = static_cast<HandlerLog*>(userHandle);
    std::lock_guard lock(log->mutex);
    log->order.push_back("chain-ending");
    ++log->calls;
    log->changed.notify_all();
    // VI_SUCCESS_NCHAIN stops handlers installed earlier. With both installed, the second request
    // logs only "chain-ending", which the order check at the end of the test relies on.
    return VI_SUCCESS_NCHAIN;
}

// Each test gets its own simulator with a single listener on port 0, a default resource manager
// and one session whose timeout is 5000 ms.
class SimEvents : public testing::TestWithParam<ProtocolCase> {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<SimulatorProcess>(
            KESTROVA_SIM_PATH, std::vector<std::string>{GetParam().listener, "0"}, 1);
        std::string resource = sim_->resource(GetParam().part);
        ASSERT_FALSE(resource.empty()) << "simulator did not get ready";
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        ASSERT_EQ(viOpen(rm, resource.c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS) << resource;
        ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 5000), VI_SUCCESS);
    }
    void TearDown() override {
        // Closing the resource manager also closes the sessions opened through it, so vi is not
        // closed here separately.
        if (rm) viClose(rm);
    }
    // An ASSERT inside this helper only leaves the helper. The calling test goes on after a failed
    // write.
    void write(const std::string& text) {
        ViUInt32 count = 0;
        ASSERT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>(text.data()),
                          static_cast<ViUInt32>(text.size()), &count),
                  VI_SUCCESS);
    }
    // One service request: operation complete is the enabled standard event, ESB the
    // enabled summary bit. *ESR? reads (and clears) the event register, so the summary
    // falls again and the next round raises a new request.
    void requestService() {
        // *ESE 1 enables the operation-complete bit, *SRE 32 enables ESB (0x20), and *OPC sets
        // operation complete. Together they raise the request.
        write("*ESE 1;*SRE 32;*OPC\n");
        write("*ESR?\n");
        char reply[32];
        ViUInt32 count = 0;
        // The *ESR? reply must be read, or it would still be waiting when a later read expects
        // another reply. Its value is not checked.
        ASSERT_EQ(viRead(vi, reinterpret_cast<ViPBuf>(reply), sizeof reply, &count), VI_SUCCESS);
    }

    std::unique_ptr<SimulatorProcess> sim_;
    ViSession rm = 0;
    ViSession vi = 0;
};

// Uses only the queue. No handler is installed in this test.
TEST_P(SimEvents, ServiceRequestIsQueuedAndReadStbShowsRqsOnce) {
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    write("*ESE 1;*SRE 32;*OPC\n");
    ViEventType type = 0;
    ViEvent context = 0;
    ASSERT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 5000, &type, &context), VI_SUCCESS);
    EXPECT_EQ(type, VI_EVENT_SERVICE_REQ);
    ViEventType attribute = 0;
    EXPECT_EQ(viGetAttribute(context, VI_ATTR_EVENT_TYPE, &attribute), VI_SUCCESS);
    EXPECT_EQ(attribute, VI_EVENT_SERVICE_REQ);
    ViStatus ioStatus = 0;
    // A service-request context has no I/O status. That attribute belongs to I/O-completion
    // contexts, which the asynchronous test reads.
    EXPECT_EQ(viGetAttribute(context, VI_ATTR_STATUS, &ioStatus), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(viClose(context), VI_SUCCESS);
    // The first close freed the context, so the same handle is refused the second time.
    EXPECT_EQ(viClose(context), VI_ERROR_INV_OBJECT);

    // The poll that answers the request shows RQS and ESB and clears RQS; ESB stays.
    ViUInt16 stb = 0;
    // 0x60 is RQS (0x40) plus ESB (0x20). The first poll sees both bits.
    ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    EXPECT_EQ(stb & 0x60, 0x60);
    ASSERT_EQ(viReadSTB(vi, &stb), VI_SUCCESS);
    // Now only 0x20 is set. The poll cleared RQS, and ESB stays because *ESR? was never sent in
    // this test.
    EXPECT_EQ(stb & 0x60, 0x20);
    // Device clear shares the channel that service requests come on.
    EXPECT_EQ(viClear(vi), VI_SUCCESS);
    // The summary was already set: no new request, so nothing more is queued.
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, VI_TMO_IMMEDIATE, &type, &context),
              VI_ERROR_TMO);
    // After a timeout, the context out-parameter is set to VI_NULL.
    EXPECT_EQ(context, static_cast<ViEvent>(VI_NULL));
}

TEST_P(SimEvents, HandlersRunOnALibraryThreadLastInstalledFirst) {
    HandlerLog log;
    // The handler mechanism cannot be enabled before a handler is installed.
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL),
              VI_ERROR_HNDLR_NINSTALLED);
    ASSERT_EQ(viInstallHandler(vi, VI_EVENT_SERVICE_REQ, recordingHandler, &log), VI_SUCCESS);
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL), VI_SUCCESS);
    requestService();
    ASSERT_TRUE(log.waitFor(1));
    ViEvent firstContext = 0;
    {
        std::lock_guard lock(log.mutex);
        EXPECT_EQ(log.attributeType, VI_EVENT_SERVICE_REQ);
        // The handler must not have run on the test thread.
        EXPECT_NE(log.thread, std::this_thread::get_id());
        firstContext = log.lastContext;
    }

    // Installed while the handler mechanism is already enabled. The next request reaches it
    // without a new viEnableEvent.
    ASSERT_EQ(viInstallHandler(vi, VI_EVENT_SERVICE_REQ, chainEndingHandler, &log), VI_SUCCESS);
    requestService();
    // The count is 2 only if the second request ran chain-ending alone. Had recording also run,
    // the log would show three calls and the order check would fail.
    ASSERT_TRUE(log.waitFor(2));
    // A context lives only for its handlers' call: the first is gone once the second ran.
    ViEventType type = 0;
    // The first context, saved after the first call, is no longer a valid object.
    EXPECT_EQ(viGetAttribute(firstContext, VI_ATTR_EVENT_TYPE, &type), VI_ERROR_INV_OBJECT);
    ASSERT_EQ(viUninstallHandler(vi, VI_EVENT_SERVICE_REQ, chainEndingHandler, &log), VI_SUCCESS);
    // It was removed by the previous call, so there is no reference left to remove.
    EXPECT_EQ(viUninstallHandler(vi, VI_EVENT_SERVICE_REQ, chainEndingHandler, &log),
              VI_ERROR_INV_HNDLR_REF);
    // With chain-ending gone, only recording answers, which brings the count to 3.
    requestService();
    ASSERT_TRUE(log.waitFor(3));
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(log.order, (std::vector<std::string>{"recording", "chain-ending", "recording"}));
}

TEST_P(SimEvents, SuspendedHandlerGetsItsEventsWhenEnabledAgain) {
    HandlerLog log;
    ASSERT_EQ(viInstallHandler(vi, VI_EVENT_SERVICE_REQ, recordingHandler, &log), VI_SUCCESS);
    // Suspending holds occurrences back from the handler. VI_QUEUE is added so the test can learn
    // through viWaitOnEvent that one arrived.
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_SUSPEND_HNDLR | VI_QUEUE, VI_NULL),
              VI_SUCCESS);
    requestService();
    // Through the queue, the occurrence is known to have arrived; the handler was not called.
    ASSERT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 5000, nullptr, nullptr), VI_SUCCESS);
    // The occurrence was taken from the queue, and the handler has still not been called.
    EXPECT_EQ(log.calls, 0);
    // Switching from suspended to VI_HNDLR hands the held occurrence to the handler.
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_HNDLR, VI_NULL), VI_SUCCESS);
    EXPECT_TRUE(log.waitFor(1));
}

TEST_P(SimEvents, FullQueueKeepsTheOldestAndSaysSoOnce) {
    // The length is set before the queue is enabled. The next check shows it cannot change
    // afterwards.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_MAX_QUEUE_LENGTH, 2), VI_SUCCESS);
    HandlerLog log;
    ASSERT_EQ(viInstallHandler(vi, VI_EVENT_SERVICE_REQ, recordingHandler, &log), VI_SUCCESS);
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE | VI_HNDLR, VI_NULL), VI_SUCCESS);
    EXPECT_EQ(viSetAttribute(vi, VI_ATTR_MAX_QUEUE_LENGTH, 10), VI_ERROR_ATTR_READONLY);
    // Three occurrences against a length of 2: the first two are kept and the third finds the
    // queue full.
    for (int i = 0; i < 3; ++i) requestService();
    // The handler sees every occurrence after the queue took it or found itself full.
    ASSERT_TRUE(log.waitFor(3));
    // Taking the oldest entry reports the overflow warning.
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 0, nullptr, nullptr), VI_WARN_QUEUE_OVERFLOW);
    // The second kept entry comes back as plain VI_SUCCESS, because the warning is given only
    // once.
    EXPECT_EQ(viWaitOnEvent(vi, VI_ALL_ENABLED_EVENTS, 0, nullptr, nullptr), VI_SUCCESS);
    // The third occurrence was never kept, so the queue is empty and a timeout of 0 returns at
    // once.
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 0, nullptr, nullptr), VI_ERROR_TMO);
}

TEST_P(SimEvents, DiscardEmptiesTheQueueAndWaitTimesOut) {
    // The handler tells when both occurrences have arrived (the asynchronous channel is not
    // ordered with the replies).
    HandlerLog log;
    ASSERT_EQ(viInstallHandler(vi, VI_EVENT_SERVICE_REQ, recordingHandler, &log), VI_SUCCESS);
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE | VI_HNDLR, VI_NULL), VI_SUCCESS);
    // Asking again for a mechanism that is already enabled succeeds with VI_SUCCESS_EVENT_EN.
    EXPECT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS_EVENT_EN);
    requestService();
    requestService();
    ASSERT_TRUE(log.waitFor(2));
    // One of the two queued entries is taken, and the status says another is left.
    ASSERT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 5000, nullptr, nullptr),
              VI_SUCCESS_QUEUE_NEMPTY);
    EXPECT_EQ(viDiscardEvents(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_SUCCESS);
    // Nothing is left to discard, which gives a status of its own.
    EXPECT_EQ(viDiscardEvents(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_SUCCESS_QUEUE_EMPTY);
    auto started = Clock::now();
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 300, nullptr, nullptr), VI_ERROR_TMO);
    // The wait must last the whole 300 ms and not return early on an empty queue.
    EXPECT_GE(Clock::now() - started, std::chrono::milliseconds(300));
    EXPECT_EQ(viDisableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_SUCCESS);
    // Disabling what is already disabled gives VI_SUCCESS_EVENT_DIS. After that, waiting is
    // refused outright.
    EXPECT_EQ(viDisableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE), VI_SUCCESS_EVENT_DIS);
    EXPECT_EQ(viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, 0, nullptr, nullptr), VI_ERROR_NENABLED);
}

TEST_P(SimEvents, WaitEndsWhenTheSessionCloses) {
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_SUCCESS);
    std::atomic<ViStatus> status{VI_SUCCESS};
    std::thread waiter([&] {
        status = viWaitOnEvent(vi, VI_EVENT_SERVICE_REQ, VI_TMO_INFINITE, nullptr, nullptr);
    });
    // Gives the waiter time to enter viWaitOnEvent, so the close most likely ends a wait in
    // progress rather than meeting an already closed handle.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(viClose(vi), VI_SUCCESS);
    waiter.join();
    // The infinite wait returns with VI_ERROR_INV_OBJECT once its session is gone.
    EXPECT_EQ(status, VI_ERROR_INV_OBJECT);
}

TEST_P(SimEvents, AsynchronousWriteAndReadCompleteWithTheirJobs) {
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_IO_COMPLETION, VI_QUEUE, VI_NULL), VI_SUCCESS);
    static const char command[] = "*idn?\n";
    ViJobId writeJob = 0, readJob = 0;
    // 6 is the length of "*idn?\n" without its terminating zero.
    ASSERT_EQ(viWriteAsync(vi, reinterpret_cast<ViConstBuf>(command), 6, &writeJob), VI_SUCCESS);
    ViByte reply[256] = {};
    ASSERT_EQ(viReadAsync(vi, reply, sizeof reply, &readJob), VI_SUCCESS);
    EXPECT_NE(writeJob, readJob);

    struct Expected {
        ViJobId job;
        ViUInt64 count;
        const void* buffer;
        const char* operation;
    };
    const std::string identity = "Vantrel Technologies,VX2040,SIM0001,A.01.00\n";
    // The loop expects the write's completion first and the read's second, in the order the jobs
    // were started.
    for (const Expected& expected : {Expected{writeJob, 6, command, "viWriteAsync"},
                                     Expected{readJob, identity.size(), reply, "viReadAsync"}}) {
        ViEvent context = 0;
        // ASSERT_GE also accepts positive success codes, not only VI_SUCCESS.
        ASSERT_GE(viWaitOnEvent(vi, VI_EVENT_IO_COMPLETION, 5000, nullptr, &context), VI_SUCCESS);
        ViJobId job = 0;
        ViStatus status = -1;
        ViUInt64 count = 0;
        ViBuf buffer = nullptr;
        char operation[256] = {};
        EXPECT_EQ(viGetAttribute(context, VI_ATTR_JOB_ID, &job), VI_SUCCESS);
        EXPECT_EQ(viGetAttribute(context, VI_ATTR_STATUS, &status), VI_SUCCESS);
        EXPECT_EQ(viGetAttribute(context, VI_ATTR_RET_COUNT_64, &count), VI_SUCCESS);
        EXPECT_EQ(viGetAttribute(context, VI_ATTR_BUFFER, &buffer), VI_SUCCESS);
        EXPECT_EQ(viGetAttribute(context, VI_ATTR_OPER_NAME, operation), VI_SUCCESS);
        EXPECT_EQ(job, expected.job);
        EXPECT_EQ(status, VI_SUCCESS);
        EXPECT_EQ(count, expected.count);
        // VI_ATTR_BUFFER must point at the caller's own buffer: command for the write and reply
        // for the read.
        EXPECT_EQ(buffer, expected.buffer);
        EXPECT_STREQ(operation, expected.operation);
        viClose(context);
    }
    // reply was zero-filled and is longer than the identity, so the string constructor finds a
    // terminating zero.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(reply)), identity);
}

// viTerminate with a job's id: the job waiting behind another is dropped, and the running one,
// whose read would wait far longer, ends at once; both report VI_ERROR_ABORT.
TEST_P(SimEvents, TerminatedJobsEndAbortedWaitingOrRunning) {
    // 20000 ms lets the unanswered read wait far past the 10-second bound checked below unless it
    // is terminated.
    ASSERT_EQ(viSetAttribute(vi, VI_ATTR_TMO_VALUE, 20000), VI_SUCCESS);
    ASSERT_EQ(viEnableEvent(vi, VI_EVENT_IO_COMPLETION, VI_QUEUE, VI_NULL), VI_SUCCESS);
    ViByte first[16], second[16];
    ViJobId blocked = 0, waiting = 0;
    // Nothing was asked: the first read waits for a reply, the second behind it.
    const auto start = Clock::now();
    ASSERT_EQ(viReadAsync(vi, first, sizeof first, &blocked), VI_SUCCESS);
    ASSERT_EQ(viReadAsync(vi, second, sizeof second, &waiting), VI_SUCCESS);
    ASSERT_EQ(viTerminate(vi, 0, waiting), VI_SUCCESS);
    // The waiting job was already dropped, so its id is no longer known.
    EXPECT_EQ(viTerminate(vi, 0, waiting), VI_ERROR_INV_JOB_ID);
    // Let the first job's read get under way before it is ended.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(viTerminate(vi, 0, blocked), VI_SUCCESS);
    std::vector<std::pair<ViJobId, ViStatus>> ended;
    for (int i = 0; i < 2; ++i) {
        ViEvent context = 0;
        ASSERT_GE(viWaitOnEvent(vi, VI_EVENT_IO_COMPLETION, 15000, nullptr, &context), VI_SUCCESS);
        ViJobId job = 0;
        ViStatus status = 0;
        // Statuses are not checked. The comparison of ended below catches wrong or missing values.
        viGetAttribute(context, VI_ATTR_JOB_ID, &job);
        viGetAttribute(context, VI_ATTR_STATUS, &status);
        ended.emplace_back(job, status);
        viClose(context);
    }
    // The dropped job reports first, then the one that was running. Both end with VI_ERROR_ABORT.
    EXPECT_EQ(ended, (std::vector<std::pair<ViJobId, ViStatus>>{{waiting, VI_ERROR_ABORT},
                                                                {blocked, VI_ERROR_ABORT}}));
    // Well under the 20-second timeout, which shows the running read was cut short.
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    // The session goes on.
    ViUInt32 written = 0;
    // The session must still work after its jobs were terminated.
    EXPECT_EQ(viWrite(vi, reinterpret_cast<ViConstBuf>("*IDN?\n"), 6, &written), VI_SUCCESS);
    ViByte reply[256] = {};
    ViUInt32 count = 0;
    EXPECT_EQ(viRead(vi, reply, sizeof reply, &count), VI_SUCCESS);
    EXPECT_GT(count, 0u);
}

// No raw socket case here: the refusal test shows that a socket session cannot enable service
// requests.
INSTANTIATE_TEST_SUITE_P(Lan, SimEvents,
                         testing::Values(ProtocolCase{"hislip", "--hislip", "hislip"},
                                         ProtocolCase{"vxi11", "--vxi11", "inst0"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls refused before anything happens, with the status each one gives.
TEST(EventCalls, RefusalsHaveTheirOwnStatuses) {
    SimulatorProcess sim(KESTROVA_SIM_PATH, {"--socket", "0"}, 1);
    ViSession rm = 0, vi = 0;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, sim.resource("SOCKET").c_str(), VI_NO_LOCK, 0, &vi), VI_SUCCESS);
    struct Case {
        const char* what;
        ViStatus status;
        ViStatus expected;
    };
    // Each status is computed when the array is built, in the listed order, before any of them is
    // checked.
    const Case cases[] = {
        {"a raw socket carries no service requests",
         viEnableEvent(vi, VI_EVENT_SERVICE_REQ, VI_QUEUE, VI_NULL), VI_ERROR_INV_EVENT},
        {"an event type nobody defined", viEnableEvent(vi, 0x3FFF2FFF, VI_QUEUE, VI_NULL),
         VI_ERROR_INV_EVENT},
        {"a handler that is both called and suspended",
         viEnableEvent(vi, VI_EVENT_IO_COMPLETION, VI_HNDLR | VI_SUSPEND_HNDLR, VI_NULL),
         VI_ERROR_INV_MECH},
        {"a filter context", viEnableEvent(vi, VI_EVENT_IO_COMPLETION, VI_QUEUE, 1),
         VI_ERROR_INV_CONTEXT},
        {"waiting on a type that is not queued",
         viWaitOnEvent(vi, VI_EVENT_IO_COMPLETION, 0, nullptr, nullptr), VI_ERROR_NENABLED},
        {"a handler of null", viInstallHandler(vi, VI_EVENT_IO_COMPLETION, nullptr, nullptr),
         VI_ERROR_INV_HNDLR_REF},
        {"discarding handler calls", viDiscardEvents(vi, VI_EVENT_IO_COMPLETION, VI_HNDLR),
         VI_ERROR_INV_MECH},
        {"disabling what was never enabled", viDisableEvent(vi, VI_ALL_ENABLED_EVENTS, VI_ALL_MECH),
         VI_SUCCESS_EVENT_DIS},
        {"events of a resource manager", viEnableEvent(rm, VI_EVENT_SERVICE_REQ, VI_QUEUE, 0),
         VI_ERROR_INV_EVENT},
        {"a closed handle", viWaitOnEvent(0xFFFFFF, VI_EVENT_SERVICE_REQ, 0, nullptr, nullptr),
         VI_ERROR_INV_OBJECT},
    };
    for (const Case& c : cases) EXPECT_EQ(c.status, c.expected) << c.what;
    // Closing the resource manager also closes vi.
    viClose(rm);
}

}  // namespace
}  // namespace vantrelvisa
