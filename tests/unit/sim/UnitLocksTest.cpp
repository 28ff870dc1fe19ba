// The simulated unit's locks, as its VXI-11 links and HiSLIP sessions share them.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "LoopbackPair.h"
#include "sim/UnitLocks.h"

namespace kestrova::sim {
namespace {

using namespace std::chrono_literals;
using Outcome = UnitLocks::Outcome;
using Released = UnitLocks::Released;

// Both ends of a connection whose client side can go away.
using Connection = testing::LoopbackPair;

// A shared lock is taken by naming it, and an exclusive lock by an empty name. A second holder may
// join a shared lock only under the same name. A holder that shares can raise its own lock to
// exclusive, and releases then come off in reverse order.
TEST(UnitLocks, SharersRaiseTheirLockAndReleaseTheExclusiveOneFirst) {
    UnitLocks locks;
    Connection connection;
    const SocketHandle fd = connection.server();
    const auto a = UnitLocks::hislipSession(1), b = UnitLocks::hislipSession(2),
               link = UnitLocks::vxi11Link(1);
    EXPECT_EQ(locks.lock(a, "bench", 0ms, fd), Outcome::granted);
    EXPECT_EQ(locks.lock(a, "bench", 0ms, fd), Outcome::alreadyHeld);
    EXPECT_EQ(locks.lock(b, "other", 0ms, fd), Outcome::refused);
    EXPECT_EQ(locks.lock(b, "bench", 0ms, fd), Outcome::granted);
    // While a shared lock is held, a VXI-11 link that holds no lock may not operate.
    EXPECT_FALSE(locks.mayOperate(link));
    // With a 0ms bound, the exclusive request is refused at once instead of waiting for the
    // sharers.
    EXPECT_EQ(locks.lock(link, "", 0ms, fd), Outcome::refused);
    // Session a, already sharing, raises its lock to exclusive. b still shares, so holders stays
    // 2, but only a may operate.
    EXPECT_EQ(locks.lock(a, "", 0ms, fd), Outcome::granted);
    EXPECT_FALSE(locks.mayOperate(b));
    EXPECT_TRUE(locks.info().exclusive);
    EXPECT_EQ(locks.info().holders, 2u);
    // The first release removes a's exclusive layer, the next its shared one, and a third finds
    // nothing left to release.
    EXPECT_EQ(locks.release(a), Released::exclusive);
    EXPECT_TRUE(locks.mayOperate(b));
    EXPECT_EQ(locks.release(a), Released::shared);
    EXPECT_EQ(locks.release(a), Released::none);
    // releaseAll drops all that b holds in one call, after which the lock has no holders and a
    // lockless link may operate again.
    locks.releaseAll(b);
    EXPECT_TRUE(locks.mayOperate(link));
    EXPECT_EQ(locks.info().holders, 0u);
}

// Each wait takes a bound and the server end of the waiter's connection, so the wait can end when
// that client disconnects.
TEST(UnitLocks, AWaitEndsWithTheReleaseOrWhenTheClientGoesAway) {
    UnitLocks locks;
    Connection holder, waiter;
    const auto a = UnitLocks::vxi11Link(1), b = UnitLocks::vxi11Link(2);
    ASSERT_EQ(locks.lock(a, "", 0ms, holder.server()), Outcome::granted);
    // While a holds the lock, awaitTurn for b gives up after its 50ms bound and returns false.
    EXPECT_FALSE(locks.awaitTurn(b, 50ms, waiter.server()));
    // The lock request runs on its own thread with a 20s bound. It must still be pending after
    // 100ms and be granted only after a's release.
    auto granted =
        std::async(std::launch::async, [&] { return locks.lock(b, "", 20000ms, waiter.server()); });
    EXPECT_EQ(granted.wait_for(100ms), std::future_status::timeout);
    EXPECT_EQ(locks.release(a), Released::exclusive);
    ASSERT_EQ(granted.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(granted.get(), Outcome::granted);
    // A's messages are held back without a bound, until its client is gone.
    auto heldBack = std::async(std::launch::async,
                               [&] { return locks.awaitTurn(a, std::nullopt, holder.server()); });
    // Now b holds the lock, so a nullopt bound keeps a waiting without limit. The wait returns
    // false only once holder's client goes away.
    EXPECT_EQ(heldBack.wait_for(200ms), std::future_status::timeout);
    holder.clientGoes();
    ASSERT_EQ(heldBack.wait_for(10s), std::future_status::ready);
    EXPECT_FALSE(heldBack.get());
}

}  // namespace
}  // namespace kestrova::sim
