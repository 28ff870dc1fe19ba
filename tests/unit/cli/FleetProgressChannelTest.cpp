#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <string>
#include <vector>

#include "fleet/FleetProgressChannel.h"

namespace kestrova::cli {
namespace {

TEST(FleetProgressChannel, OnlyWellFormedEventsAreRead) {
    const struct {
        std::string event;
        bool read;
    } cases[] = {
        {R"({"phase":"checking"})", true},
        {R"({"phase":"sending","sent":10,"total":20})", true},
        {R"({"phase":"rebooting"})", false},
        {R"({"phase":"sending","sent":-1,"total":20})", false},
        {R"({"phase":"sending","sent":10})", false},
        {R"({"phase":"sending","sent":"10","total":20})", false},
        {R"(["checking"])", false},
        {R"({"phase":"checking")", false},
        {R"({"phase":"checking","pad":")" + std::string(300, 'x') + "\"}", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.event);
        FleetProgress progress;
        EXPECT_EQ(parseFleetProgress(c.event, progress), c.read);
    }
    FleetProgress progress;
    ASSERT_TRUE(parseFleetProgress(R"({"phase":"sending","sent":10,"total":20})", progress));
    EXPECT_EQ(progress.sent, 10);
    EXPECT_EQ(progress.total, 20);
}

// A channel as a fleet opens it for one child.
struct Channel {
    Channel() {
        std::string failure;
        opened = openProgressChannel(fleet, child, failure);
        EXPECT_TRUE(opened) << failure;
    }
    // The events one wake of the fleet takes.
    std::vector<FleetProgress> take() {
        std::vector<FleetProgress> events;
        takeFleetProgress(fleet,
                          [&](const FleetProgress& progress) { events.push_back(progress); });
        return events;
    }
    ProgressEnd fleet;
    ProgressEnd child;
    bool opened = false;
};

TEST(FleetProgressChannel, ByteCountsAreThinnedButTheLastAlwaysGoes) {
    Channel channel;
    ASSERT_TRUE(channel.opened);
    FleetProgressChannel sender(channel.child.get());
    ASSERT_TRUE(sender.active());
    for (long long sent = 0; sent <= 1000; sent += 10) sender.bytes(sent, 1000);
    const auto events = channel.take();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].sent, 0);
    EXPECT_EQ(events[1].sent, 1000);
}

// A fleet that reads nothing must not hold the update, and one that is gone must not end it
// (SIGPIPE on Linux): either would hang or kill this test.
TEST(FleetProgressChannel, ASlowOrGoneFleetNeverHoldsNorEndsTheChild) {
    Channel channel;
    ASSERT_TRUE(channel.opened);
    FleetProgressChannel sender(channel.child.get());
    for (int i = 0; i < 20000; ++i) sender.phase("checking");
    EXPECT_FALSE(channel.take().empty());
    channel.fleet.reset();
    sender.phase("finishing");
    EXPECT_FALSE(sendProgressEvent(channel.child.get(), R"({"phase":"finishing"})"));
}

// One wake takes a bounded number of events, the rest wait for the next; the fleet's end
// closes once the child's end is gone and everything was read.
TEST(FleetProgressChannel, EachWakeTakesABoundedNumberOfEventsUntilTheChannelEnds) {
    Channel channel;
    ASSERT_TRUE(channel.opened);
    const int sent = kFleetEventsPerWake + 10;
    for (int i = 0; i < sent; ++i) {
        ASSERT_TRUE(sendProgressEvent(channel.child.get(), R"({"phase":"checking"})"));
    }
    channel.child.reset();
    EXPECT_EQ(channel.take().size(), static_cast<std::size_t>(kFleetEventsPerWake));
    EXPECT_TRUE(channel.fleet.valid());
    EXPECT_EQ(channel.take().size(), 10u);
    EXPECT_FALSE(channel.fleet.valid());
}

// An over-long message is no event, and its tail (here a well-formed event of its own) is not
// read as the next one.
TEST(FleetProgressChannel, AnOverlongMessageIsDroppedWhole) {
    Channel channel;
    ASSERT_TRUE(channel.opened);
    const std::string tail = R"({"phase":"sending","sent":1,"total":2})";
    const std::string overlong =
        std::string(kFleetProgressMaxEvent + 1 - tail.size(), ' ') + std::string(600, ' ') + tail;
    ASSERT_TRUE(sendProgressEvent(channel.child.get(), overlong));
    ASSERT_TRUE(sendProgressEvent(channel.child.get(), R"({"phase":"finishing"})"));
    const auto events = channel.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].phase, "finishing");
}

#ifdef _WIN32
// A handle that is not the write end of a channel (here a byte pipe, whose writes would wait
// when full) is not used: the child sends nothing rather than risk waiting.
TEST(FleetProgressChannel, AHandleThatIsNoChannelEndIsNotUsed) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    ASSERT_TRUE(CreatePipe(&read, &write, nullptr, 0));
    EXPECT_FALSE(FleetProgressChannel(reinterpret_cast<std::intptr_t>(write)).active());
    CloseHandle(read);
    CloseHandle(write);
    Channel channel;
    ASSERT_TRUE(channel.opened);
    EXPECT_FALSE(FleetProgressChannel(channel.fleet.get()).active());
}
#endif

}  // namespace
}  // namespace kestrova::cli
