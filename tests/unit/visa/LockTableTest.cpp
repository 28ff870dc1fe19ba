// The rules of exclusive and shared locks between the sessions of one process.
#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "locks/LockTable.h"

namespace vantrelvisa {
namespace {

// Only a key into the table; a second address checked at the end shows entries are kept per
// resource.
constexpr const char* kResource = "tcpip0::10.0.0.1::inst0::instr";

// access calls checkAccess and changes no lock; unlock releases with VI_NO_LOCK.
enum class Op { exclusive, shared, unlock, access };

struct Step {
    char owner;  // 'A', 'B', 'C'
    Op op;
    const char* key;  // shared locks: the requested key; "*" = the key the last grant gave
    // Compared exactly, so VI_SUCCESS_NESTED_SHARED or VI_SUCCESS_NESTED_EXCLUSIVE must not come
    // back as plain VI_SUCCESS.
    ViStatus expected;
};

struct Scenario {
    const char* name;
    std::vector<Step> steps;
    // What table.state reports for the resource once every step has run, whoever is still holding
    // it.
    ViAccessMode stateAfter;
};

// Each scenario starts on a fresh table and its steps run in order, so every expected status
// depends on the locks the steps before it left.
const Scenario kScenarios[] = {
    {"exclusive lock shuts the others out and nests",
     {{'A', Op::exclusive, nullptr, VI_SUCCESS},
      {'A', Op::access, nullptr, VI_SUCCESS},
      {'B', Op::access, nullptr, VI_ERROR_RSRC_LOCKED},
      {'B', Op::exclusive, nullptr, VI_ERROR_RSRC_LOCKED},
      {'B', Op::shared, nullptr, VI_ERROR_RSRC_LOCKED},
      {'A', Op::exclusive, nullptr, VI_SUCCESS_NESTED_EXCLUSIVE},
      {'A', Op::unlock, nullptr, VI_SUCCESS_NESTED_EXCLUSIVE},
      {'B', Op::access, nullptr, VI_ERROR_RSRC_LOCKED},
      {'A', Op::unlock, nullptr, VI_SUCCESS},
      {'B', Op::access, nullptr, VI_SUCCESS},
      {'A', Op::unlock, nullptr, VI_ERROR_SESN_NLOCKED}},
     VI_NO_LOCK},
    {"shared lock admits the sessions that give its key",
     {{'A', Op::shared, "bench", VI_SUCCESS},
      {'B', Op::access, nullptr, VI_ERROR_RSRC_LOCKED},
      {'B', Op::shared, "other", VI_ERROR_INV_ACCESS_KEY},
      {'B', Op::shared, nullptr, VI_ERROR_RSRC_LOCKED},
      {'B', Op::exclusive, nullptr, VI_ERROR_RSRC_LOCKED},
      {'B', Op::shared, "bench", VI_SUCCESS},
      {'B', Op::access, nullptr, VI_SUCCESS},
      {'C', Op::access, nullptr, VI_ERROR_RSRC_LOCKED},
      {'A', Op::shared, "bench", VI_SUCCESS_NESTED_SHARED},
      {'A', Op::shared, nullptr, VI_SUCCESS_NESTED_SHARED},
      {'A', Op::unlock, nullptr, VI_SUCCESS_NESTED_SHARED},
      {'A', Op::unlock, nullptr, VI_SUCCESS_NESTED_SHARED},
      {'A', Op::unlock, nullptr, VI_SUCCESS},
      {'C', Op::access, nullptr, VI_ERROR_RSRC_LOCKED},
      {'B', Op::unlock, nullptr, VI_SUCCESS},
      {'C', Op::access, nullptr, VI_SUCCESS}},
     VI_NO_LOCK},
    {"a generated key is the one others join with",
     {{'A', Op::shared, nullptr, VI_SUCCESS},
      {'B', Op::shared, "*", VI_SUCCESS},
      {'C', Op::shared, "vantrelvisa-guess", VI_ERROR_INV_ACCESS_KEY}},
     VI_SHARED_LOCK},
    {"a sharer raises its lock to exclusive and the other sharers lose access",
     {{'A', Op::shared, "k", VI_SUCCESS},
      {'B', Op::shared, "k", VI_SUCCESS},
      {'A', Op::exclusive, nullptr, VI_SUCCESS},
      {'B', Op::access, nullptr, VI_ERROR_RSRC_LOCKED},
      {'B', Op::exclusive, nullptr, VI_ERROR_RSRC_LOCKED},
      // The exclusive lock goes back first; the shared one it was raised from stays.
      {'A', Op::unlock, nullptr, VI_SUCCESS_NESTED_SHARED},
      {'B', Op::access, nullptr, VI_SUCCESS}},
     VI_SHARED_LOCK},
    {"an exclusive holder may also take a shared lock",
     {{'A', Op::exclusive, nullptr, VI_SUCCESS},
      {'A', Op::shared, "x", VI_SUCCESS},
      {'B', Op::shared, "x", VI_ERROR_RSRC_LOCKED},
      {'A', Op::unlock, nullptr, VI_SUCCESS_NESTED_SHARED},
      {'B', Op::shared, "x", VI_SUCCESS},
      {'C', Op::access, nullptr, VI_ERROR_RSRC_LOCKED}},
     VI_SHARED_LOCK},
    {"a session never locked has nothing to unlock",
     {{'A', Op::unlock, nullptr, VI_ERROR_SESN_NLOCKED}, {'A', Op::access, nullptr, VI_SUCCESS}},
     VI_NO_LOCK},
};

class LockRules : public testing::TestWithParam<Scenario> {};

TEST_P(LockRules, EachStepGivesItsStatus) {
    LockTable table;
    // Owners are base plus the letter's character code, so 'A', 'B' and 'C' are three owners one
    // apart, the same in every scenario.
    const LockTable::Owner base = LockTable::newOwner();
    std::string lastKey;
    for (size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        const LockTable::Owner owner = base + static_cast<LockTable::Owner>(step.owner);
        // The empty string stands in only for a null key; the shared case below still passes null
        // when step.key is null, which asks the table to generate a key.
        std::string requested = step.key ? step.key : "";
        // "*" reuses the key of the latest successful shared grant: in the generated-key scenario
        // A locks with no key and B joins with what A was given.
        if (requested == "*") requested = lastKey;
        ViStatus status = VI_SUCCESS;
        std::string key;
        bool first = false;
        ViAccessMode released = VI_NO_LOCK;
        bool last = false;
        // With a zero deadline the scenarios expect VI_ERROR_RSRC_LOCKED at once, while a 50 ms
        // wait in LockWaits expects VI_ERROR_TMO instead.
        const Deadline now = Deadline::after(std::chrono::milliseconds(0));
        switch (step.op) {
            case Op::exclusive:
                status =
                    table.acquire(kResource, owner, VI_EXCLUSIVE_LOCK, nullptr, now, key, first);
                break;
            case Op::shared:
                status = table.acquire(kResource, owner, VI_SHARED_LOCK,
                                       step.key ? requested.c_str() : nullptr, now, key, first);
                // Non-negative statuses are successes, nested ones included; each must hand back a
                // non-empty key, kept for a later "*".
                if (status >= VI_SUCCESS) {
                    EXPECT_FALSE(key.empty()) << "step " << i;
                    lastKey = key;
                }
                break;
            case Op::unlock:
                // released and last are filled by release but not checked here; only the status
                // is.
                status = table.release(kResource, owner, VI_NO_LOCK, released, last);
                break;
            case Op::access:
                status = table.checkAccess(kResource, owner);
                break;
        }
        EXPECT_EQ(status, step.expected) << "step " << i << " (" << step.owner << ")";
    }
    // Checked after all steps, so a scenario ending with B still holding "x" must report
    // VI_SHARED_LOCK.
    EXPECT_EQ(table.state(kResource), GetParam().stateAfter);
    // Another resource is never touched by any of it.
    EXPECT_EQ(table.checkAccess("tcpip0::10.0.0.2::inst0::instr", base + 'C'), VI_SUCCESS);
}

// Only letters and digits are kept for the test name, so "a session never locked has nothing to
// unlock" becomes "asessionneverlockedhasnothingtounlock".
INSTANTIATE_TEST_SUITE_P(Table, LockRules, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
                             return name;
                         });

// Ties an owner to a table for the waiting tests; lock turns milliseconds into a deadline with
// Deadline::fromVisaTimeout and drops the granted key and first flag.
struct Holder {
    LockTable& table;
    LockTable::Owner owner;
    ViStatus lock(ViAccessMode type, uint32_t ms, const char* key = nullptr) {
        std::string granted;
        bool first = false;
        return table.acquire(kResource, owner, type, key, Deadline::fromVisaTimeout(ms), granted,
                             first);
    }
    ViStatus unlock() {
        ViAccessMode released;
        bool last;
        return table.release(kResource, owner, VI_NO_LOCK, released, last);
    }
};

// b's 50 ms exclusive request times out; its shared request with 20000 ms is still blocked after
// 100 ms, is granted only once a unlocks, and leaves the resource shared.
TEST(LockWaits, AWaitIsGrantedWhenTheHolderLetsGoAndTimesOutOtherwise) {
    LockTable table;
    Holder a{table, LockTable::newOwner()}, b{table, LockTable::newOwner()};
    ASSERT_EQ(a.lock(VI_EXCLUSIVE_LOCK, 0), VI_SUCCESS);
    EXPECT_EQ(b.lock(VI_EXCLUSIVE_LOCK, 50), VI_ERROR_TMO);
    auto waiting = std::async(std::launch::async, [&] { return b.lock(VI_SHARED_LOCK, 20000); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    ASSERT_EQ(a.unlock(), VI_SUCCESS);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), VI_SUCCESS);
    EXPECT_EQ(table.state(kResource), VI_SHARED_LOCK);
}

// Forgetting the waiting owner must wake its blocked acquire with VI_ERROR_INV_OBJECT rather than
// leave it waiting out its timeout.
TEST(LockWaits, ClosingTheWaitingSessionEndsItsWait) {
    LockTable table;
    Holder a{table, LockTable::newOwner()}, b{table, LockTable::newOwner()};
    ASSERT_EQ(a.lock(VI_EXCLUSIVE_LOCK, 0), VI_SUCCESS);
    auto waiting =
        std::async(std::launch::async, [&] { return b.lock(VI_EXCLUSIVE_LOCK, 0xFFFFFFFFu); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    table.forget(kResource, b.owner);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), VI_ERROR_INV_OBJECT);
    // Closing the holder frees the resource.
    table.forget(kResource, a.owner);
    EXPECT_EQ(table.state(kResource), VI_NO_LOCK);
    // b.owner + 1 took no lock here, so success shows that forgetting a cleared the resource for
    // anyone.
    EXPECT_EQ(table.checkAccess(kResource, b.owner + 1), VI_SUCCESS);
}

// Only VI_EXCLUSIVE_LOCK and VI_SHARED_LOCK are accepted, so VI_NO_LOCK and 3 are refused; a key
// of VI_FIND_BUFLEN characters is refused and one of VI_FIND_BUFLEN - 1 is accepted.
TEST(LockRequests, RefusesUnknownTypesAndOverlongKeys) {
    LockTable table;
    Holder a{table, LockTable::newOwner()};
    EXPECT_EQ(a.lock(VI_NO_LOCK, 0), VI_ERROR_INV_LOCK_TYPE);
    EXPECT_EQ(a.lock(3, 0), VI_ERROR_INV_LOCK_TYPE);
    const std::string longKey(VI_FIND_BUFLEN, 'k');
    EXPECT_EQ(a.lock(VI_SHARED_LOCK, 0, longKey.c_str()), VI_ERROR_INV_ACCESS_KEY);
    EXPECT_EQ(a.lock(VI_SHARED_LOCK, 0, longKey.substr(1).c_str()), VI_SUCCESS);
}

}  // namespace
}  // namespace vantrelvisa
