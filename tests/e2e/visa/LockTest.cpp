// Locks between sessions of this process and, through the devices' own lock messages
// (VXI-11 device_lock, HiSLIP AsyncLock), between processes, against kestrova-sim.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/ChildProcess.h"
#include "support/SimulatorProcess.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {
namespace {

using kestrova::testing::SimulatorProcess;

struct LockCase {
    const char* name;
    const char* listener;  // simulator option
    const char* part;      // how its resource string is recognised
    bool wireLocks;        // the protocol locks the device against other processes
    bool wireShared;       // ... shared locks too
};

void PrintTo(const LockCase& c, std::ostream* os) {
    *os << c.name;
}

// Runs the probe process and returns the status it printed.
ViStatus probe(const std::string& resource, uint32_t timeoutMs, const std::string& what) {
    // `what` is one word or two ("shared KEY"): each its own argument.
    std::vector<std::string> arguments = {resource, std::to_string(timeoutMs)};
    for (size_t at = 0; at <= what.size();) {
        const size_t end = std::min(what.find(' ', at), what.size());
        arguments.push_back(what.substr(at, end - at));
        at = end + 1;
    }
    const auto result = kestrova::testing::runProgram(KESTROVA_LOCK_PROBE_PATH, arguments,
                                                      std::chrono::seconds(60));
    long status = VI_ERROR_SYSTEM_ERROR;
    if (result.status < 0 || std::sscanf(result.out.c_str(), "%ld", &status) != 1)
        return VI_ERROR_SYSTEM_ERROR;
    return static_cast<ViStatus>(status);
}

class Locks : public testing::TestWithParam<LockCase> {
  protected:
    void SetUp() override {
        sim_ = std::make_unique<SimulatorProcess>(
            KESTROVA_SIM_PATH, std::vector<std::string>{GetParam().listener, "0"}, 1);
        resource = sim_->resource(GetParam().part);
        ASSERT_FALSE(resource.empty()) << "simulator did not get ready";
        ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
        a = open();
        b = open();
    }
    void TearDown() override {
        if (rm) viClose(rm);
    }
    ViSession open(ViAccessMode mode = VI_NO_LOCK, ViUInt32 timeout = 0,
                   ViStatus expected = VI_SUCCESS) {
        ViSession vi = 0;
        EXPECT_EQ(viOpen(rm, resource.c_str(), mode, timeout, &vi), expected) << resource;
        if (vi) viSetAttribute(vi, VI_ATTR_TMO_VALUE, 3000);
        return vi;
    }
    ViStatus query(ViSession vi) {
        ViUInt32 count = 0;
        ViStatus status = viWrite(vi, reinterpret_cast<ViConstBuf>("*idn?\n"), 6, &count);
        if (status < VI_SUCCESS) return status;
        char reply[256];
        status = viRead(vi, reinterpret_cast<ViPBuf>(reply), sizeof reply, &count);
        return status < VI_SUCCESS ? status : VI_SUCCESS;
    }
    ViAccessMode lockState(ViSession vi) {
        ViAccessMode state = 99;
        EXPECT_EQ(viGetAttribute(vi, VI_ATTR_RSRC_LOCK_STATE, &state), VI_SUCCESS);
        return state;
    }

    std::unique_ptr<SimulatorProcess> sim_;
    std::string resource;
    ViSession rm = 0, a = 0, b = 0;
};

TEST_P(Locks, ExclusiveLockShutsOutTheOtherSessionsOfTheProcessUntilReleased) {
    ASSERT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(lockState(b), VI_EXCLUSIVE_LOCK);
    EXPECT_EQ(query(b), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viClear(b), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_ERROR_RSRC_LOCKED);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(viLock(b, VI_SHARED_LOCK, 300, nullptr, nullptr), VI_ERROR_TMO);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(290));
    EXPECT_EQ(query(a), VI_SUCCESS);
    EXPECT_EQ(viUnlock(a), VI_SUCCESS);
    EXPECT_EQ(viUnlock(a), VI_ERROR_SESN_NLOCKED);
    EXPECT_EQ(lockState(b), VI_NO_LOCK);
    EXPECT_EQ(query(b), VI_SUCCESS);
}

TEST_P(Locks, SharedLockAdmitsTheSessionThatGivesItsKey) {
    char key[VI_FIND_BUFLEN] = "";
    ASSERT_EQ(viLock(a, VI_SHARED_LOCK, 0, nullptr, key), VI_SUCCESS);
    ASSERT_GT(std::strlen(key), 0u);
    EXPECT_EQ(query(b), VI_ERROR_RSRC_LOCKED);
    char joined[VI_FIND_BUFLEN] = "";
    EXPECT_EQ(viLock(b, VI_SHARED_LOCK, 0, "not-the-key", joined), VI_ERROR_INV_ACCESS_KEY);
    ASSERT_EQ(viLock(b, VI_SHARED_LOCK, 1000, key, joined), VI_SUCCESS);
    EXPECT_STREQ(joined, key);
    EXPECT_EQ(query(b), VI_SUCCESS);
    EXPECT_EQ(query(a), VI_SUCCESS);
    EXPECT_EQ(lockState(a), VI_SHARED_LOCK);
    // Closing a session gives its locks back.
    ASSERT_EQ(viClose(a), VI_SUCCESS);
    ASSERT_EQ(viUnlock(b), VI_SUCCESS);
    EXPECT_EQ(lockState(b), VI_NO_LOCK);
}

TEST_P(Locks, OpenWithALockModeWaitsUpToTheOpenTimeout) {
    ASSERT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    EXPECT_EQ(open(VI_EXCLUSIVE_LOCK, 200, VI_ERROR_TMO), 0u);
    auto waiting = std::async(std::launch::async, [&] { return open(VI_EXCLUSIVE_LOCK, 10000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ASSERT_EQ(viUnlock(a), VI_SUCCESS);
    const ViSession c = waiting.get();
    ASSERT_NE(c, 0u);
    EXPECT_EQ(query(a), VI_ERROR_RSRC_LOCKED);
    EXPECT_EQ(query(c), VI_SUCCESS);
}

TEST_P(Locks, AnotherProcessIsRefusedWhileTheLockIsHeldAndServedAfter) {
    if (!GetParam().wireLocks) GTEST_SKIP() << "this protocol has no locks of its own";
    ASSERT_EQ(viLock(a, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    // The other process waits for the lock as long as its call may take: VXI-11 then refuses
    // it (error 11), HiSLIP has held its message back until the read timed out.
    const ViStatus refused = probe(resource, 500, "query");
    EXPECT_TRUE(refused == VI_ERROR_RSRC_LOCKED || refused == VI_ERROR_TMO) << refused;
    EXPECT_EQ(probe(resource, 300, "exclusive"), VI_ERROR_TMO);
    // Released in time, the lock goes to the waiting request and the waiting query is served.
    auto locking =
        std::async(std::launch::async, [&] { return probe(resource, 20000, "exclusive"); });
    auto querying = std::async(std::launch::async, [&] { return probe(resource, 20000, "query"); });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(query(a), VI_SUCCESS);
    ASSERT_EQ(viUnlock(a), VI_SUCCESS);
    EXPECT_EQ(locking.get(), VI_SUCCESS);
    EXPECT_EQ(querying.get(), VI_SUCCESS);
    EXPECT_EQ(probe(resource, 3000, "query"), VI_SUCCESS);
    // Closing the session releases the device's lock too.
    ASSERT_EQ(viLock(b, VI_EXCLUSIVE_LOCK, 0, nullptr, nullptr), VI_SUCCESS);
    ASSERT_EQ(viClose(b), VI_SUCCESS);
    EXPECT_EQ(probe(resource, 3000, "exclusive"), VI_SUCCESS);
}

TEST_P(Locks, SharedLockOnTheDeviceAdmitsAnotherProcessWithItsKey) {
    if (!GetParam().wireShared) GTEST_SKIP() << "this protocol has no shared locks";
    char key[VI_FIND_BUFLEN] = "";
    ASSERT_EQ(viLock(a, VI_SHARED_LOCK, 0, "bench-7", key), VI_SUCCESS);
    EXPECT_STREQ(key, "bench-7");
    EXPECT_EQ(probe(resource, 3000, "shared bench-7"), VI_SUCCESS);
    EXPECT_EQ(probe(resource, 300, "shared other"), VI_ERROR_TMO);
    EXPECT_EQ(probe(resource, 300, "exclusive"), VI_ERROR_TMO);
    ASSERT_EQ(viUnlock(a), VI_SUCCESS);
    EXPECT_EQ(probe(resource, 3000, "shared other"), VI_SUCCESS);
}

// A thread that opened, locked and closed sessions must be able to end, and the process with
// it. The work runs in the probe, whose time runProgram bounds, so a thread stuck in its exit
// fails the test instead of hanging it.
TEST_P(Locks, ThreadsThatUsedTheLibraryEnd) {
    EXPECT_EQ(probe(resource, 3000, "threads"), VI_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Transports, Locks,
                         testing::Values(LockCase{"Hislip", "--hislip", "hislip", true, true},
                                         LockCase{"Vxi11", "--vxi11", "inst0", true, false},
                                         LockCase{"Socket", "--socket", "SOCKET", false, false}),
                         [](const testing::TestParamInfo<LockCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(LockedUnits, ALockOnOneUnitLeavesTheOthersFree) {
    SimulatorProcess sim(KESTROVA_SIM_PATH, {"--units", "2", "--hislip", "0"}, 2);
    ASSERT_EQ(sim.resources().size(), 2u);
    ViSession rm = 0, vi = 0;
    ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS);
    ASSERT_EQ(viOpen(rm, sim.resources()[0].c_str(), VI_EXCLUSIVE_LOCK, 0, &vi), VI_SUCCESS);
    EXPECT_EQ(probe(sim.resources()[1], 3000, "exclusive"), VI_SUCCESS);
    EXPECT_EQ(probe(sim.resources()[0], 300, "exclusive"), VI_ERROR_TMO);
    viClose(rm);
}

}  // namespace
}  // namespace vantrelvisa
