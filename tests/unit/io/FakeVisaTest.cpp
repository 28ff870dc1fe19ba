// The scripting rules of the fake VISA that other tests rely on.
#include "IoFixture.h"
#include "io/InstrumentSession.h"
#include "io/VisaEntryPoints.h"

namespace kestrova::testing {
namespace {

using Entry = FakeVisa::Entry;
using Response = FakeVisa::Response;

// Each test starts with the fake library loaded and a session open on GPIB0 address 7 with a
// two-second opening timeout, so rules added inside a test apply to that open session.
class FakeVisaTest : public IoTest {
  protected:
    void SetUp() override {
        load();
        ASSERT_EQ(session.open("GPIB0", "7", 2.0), 0);
    }
    // The distinct "write failed" and "read failed" strings let one EXPECT show which half of the
    // exchange broke; "none" is only a placeholder that readReply overwrites.
    std::string ask(const std::string& command) {
        std::string reply = "none";
        if (session.sendCommand(command) != 0) return "write failed";
        if (session.readReply(reply, 100) != 0) return "read failed";
        return reply;
    }
    io::InstrumentSession session;
};

// Both rules match ":diag:upd:rev? 1" and the longer one wins; it gives its list in order and then
// keeps repeating its last entry, while "? 0" matches only the shorter rule.
TEST_F(FakeVisaTest, LongestPrefixWinsAndTheLastResponseRepeats) {
    visa.reply(":diag:upd:rev?", "any");
    visa.on(":diag:upd:rev? 1", {Response::line("first"), Response::line("second")});
    EXPECT_EQ(ask(":diag:upd:rev? 1"), "first");
    EXPECT_EQ(ask(":diag:upd:rev? 1"), "second");
    EXPECT_EQ(ask(":diag:upd:rev? 1"), "second");
    EXPECT_EQ(ask(":diag:upd:rev? 0"), "any");
    EXPECT_EQ(ask("*idn?"), "read failed");  // unknown commands get no reply
}

TEST_F(FakeVisaTest, ResponderComesFirstAndCanFallThrough) {
    visa.reply("*idn?", "rule");
    // Returning nullopt hands the command on to the rules; any other value answers before the
    // rules are consulted.
    visa.responder = [](const std::string& command) -> std::optional<Response> {
        if (command == "*idn?") return std::nullopt;
        return Response::line("echo " + command);
    };
    EXPECT_EQ(ask("*idn?"), "rule");
    EXPECT_EQ(ask("syst:err?"), "echo syst:err?");
}

TEST_F(FakeVisaTest, ANewCommandDiscardsAnUnreadReply) {
    visa.reply("a", "reply to a");
    visa.reply("b", "reply to b");
    // The reply to "a" is left unread, so the check shows that it does not get in front of the
    // reply to "b".
    ASSERT_EQ(session.sendCommand("a"), 0);
    EXPECT_EQ(ask("b"), "reply to b");
}

TEST_F(FakeVisaTest, TimeoutsMoveTheClockBySessionTimeout) {
    FakeClock clock;
    visa.clock = &clock;
    ASSERT_EQ(session.setTimeout(5.0), 0);
    EXPECT_EQ(ask("silent"), "read failed");
    // A timed-out read advances the fake clock by the session timeout: 5.0 seconds shows up as
    // 5000.
    EXPECT_EQ(clock.now, 5000u);
}

TEST_F(FakeVisaTest, InterceptorFailsTheNthCall) {
    visa.reply("q", "fine");
    // Calls made during SetUp are already counted, so call number first is the write of the next
    // exchange and first + 1 is its read; the second exchange gets through untouched.
    const int first = static_cast<int>(visa.calls.size());
    visa.interceptor = [first](Entry entry, int number) -> std::optional<io::ViStatus> {
        if (number == first + 1) return io::kViErrorIo;  // the read of the first exchange
        return std::nullopt;
    };
    EXPECT_EQ(ask("q"), "read failed");
    EXPECT_EQ(ask("q"), "fine");
}

TEST_F(FakeVisaTest, WritesAreLoggedWithTheirCounts) {
    visa.on("blk", Response::shortWrite(2, Response::line("ok")));
    EXPECT_EQ(ask("blk 1"), "ok");
    ASSERT_EQ(visa.writes.size(), 1u);
    EXPECT_EQ(visa.writes[0].command, "blk 1");
    // The requested count includes the appended line feed ("blk 1\n" is six bytes), while accepted
    // is the two bytes the short-write rule allows.
    EXPECT_EQ(visa.writes[0].requested, 6u);
    EXPECT_EQ(visa.writes[0].accepted, 2u);
    EXPECT_EQ(visa.countCommand("blk 1"), 1);
}

TEST_F(FakeVisaTest, DestroyingTheFakeUnloadsTheLibrary) {
    {
        // A second fake becomes the loader and loads the library; destroying it at the end of the
        // block must unload the library and clear the loader, so a fresh session then fails to
        // load.
        FakeVisa second;
        io::unloadBackEnd();
        io::setModuleLoader(&second);
        load();
    }
    EXPECT_EQ(io::currentModuleLoader(), nullptr);
    EXPECT_EQ(io::loadedVisa(), nullptr);
    io::InstrumentSession other;
    EXPECT_EQ(other.open("GPIB0", "7", 2.0), io::errCouldNotLoad);
}

}  // namespace
}  // namespace kestrova::testing
