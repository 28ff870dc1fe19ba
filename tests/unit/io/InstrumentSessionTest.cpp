/*
 * Tests InstrumentSession, the wrapper over the loaded VISA entry points, against FakeVisa. open
 * builds a resource name from the interface and address, opens it and sets the opening timeout.
 * write and sendCommand append a line feed, while writeBytes sends prepared bytes unchanged. read
 * and readReply map statuses, and readReply also strips one terminator. setTimeout converts
 * seconds to milliseconds, and close releases the handle. Every call needs the back end loaded
 * first, and without it each one returns errCouldNotLoad without reaching the fake.
 */
#include <string>

#include "IoFixture.h"
#include "io/InstrumentSession.h"

namespace kestrova::testing {
namespace {

using Entry = FakeVisa::Entry;
using Response = FakeVisa::Response;

// Loads the library and opens GPIB0 address 7 with a two-second timeout; tests that need no open
// session call load() alone.
class InstrumentSessionTest : public IoTest {
  protected:
    void openSession() {
        load();
        ASSERT_EQ(session.open("GPIB0", "7", 2.0), 0);
    }

    io::InstrumentSession session;
};

struct ResourceCase {
    const char* interfaceName;
    const char* address;
    const char* resource;
};

// Only interface names beginning with GPIB or TCPIP, written all upper-case or all lower-case, are
// wrapped as interface::address::INSTR; any other interface, USB included, uses the address as the
// resource name just as it stands.
TEST_F(InstrumentSessionTest, ResourceNameFollowsTheInterfaceCaseSensitively) {
    const ResourceCase cases[] = {
        {"GPIB0", "7", "GPIB0::7::INSTR"},
        {"gpib1", "12", "gpib1::12::INSTR"},
        {"Gpib0", "7", "7"},  // mixed case matches neither GPIB test
        {"TCPIP0", "bench-scope.local", "TCPIP0::bench-scope.local::INSTR"},
        {"tcpip3", "10.0.0.5", "tcpip3::10.0.0.5::INSTR"},
        {"USB0", "myscope", "myscope"},
        {"USB0", "USB0::0x1AB1::0x0588::SN1::INSTR", "USB0::0x1AB1::0x0588::SN1::INSTR"},
        {"", "alias", "alias"},
    };
    load();
    for (const ResourceCase& c : cases) {
        SCOPED_TRACE(c.resource);
        visa.clearLog();
        EXPECT_EQ(session.open(c.interfaceName, c.address, 2.0), 0);
        // opened records the resource names passed to the open call; clearing the log in each case
        // leaves exactly one name.
        EXPECT_EQ(visa.opened, std::vector<std::string>{c.resource});
        session.close();
    }
}

TEST_F(InstrumentSessionTest, OpenSetsTheOpeningTimeout) {
    openSession();
    EXPECT_NE(session.handle, 0u);
    EXPECT_EQ(visa.openSessions(), std::set<io::ViSession>{session.handle});
    // 2.0 seconds become 2000 ms, and that is the only timeout set during open.
    EXPECT_EQ(visa.timeoutOf(session.handle), 2000u);
    EXPECT_EQ(visa.timeouts, std::vector<io::ViUInt32>{2000});
}

// handle is reset to 0 before each attempt so the check means something; both the error and the
// status the test calls a warning must set no attribute and leave nothing open.
TEST_F(InstrumentSessionTest, FailedOpenLeavesTheHandleZeroWarningsIncluded) {
    load();
    for (const io::ViStatus status : {io::kViErrorResourceNotFound, io::ViStatus{0x3FFF007D}}) {
        visa.openStatusDefault = status;
        session.handle = 0;
        EXPECT_EQ(session.open("GPIB0", "7", 2.0), status);
        EXPECT_EQ(session.handle, 0u);
        EXPECT_EQ(visa.count(Entry::viSetAttribute), 0);
        EXPECT_TRUE(visa.openSessions().empty());  // nor left open behind a warning
    }
}

// When setting the timeout fails after a successful open, the session is closed again and the
// attribute's status is returned.
TEST_F(InstrumentSessionTest, FailedTimeoutAfterOpenClosesTheSession) {
    load();
    visa.failNext(Entry::viSetAttribute, io::kViErrorSystem);
    EXPECT_EQ(session.open("GPIB0", "7", 2.0), io::kViErrorSystem);
    EXPECT_EQ(session.handle, 0u);
    EXPECT_TRUE(visa.openSessions().empty());
}

// close on a zero handle makes no library call, and a second close after one open adds no further
// viClose.
TEST_F(InstrumentSessionTest, CloseOnlyClosesAnOpenSession) {
    load();
    session.close();
    EXPECT_EQ(visa.count(Entry::viClose), 0);
    ASSERT_EQ(session.open("GPIB0", "7", 2.0), 0);
    session.close();
    EXPECT_EQ(session.handle, 0u);
    EXPECT_TRUE(visa.openSessions().empty());
    session.close();
    EXPECT_EQ(visa.count(Entry::viClose), 1);
}

TEST_F(InstrumentSessionTest, DestroyingAnOpenSessionClosesIt) {
    load();
    {
        io::InstrumentSession temporary;
        ASSERT_EQ(temporary.open("GPIB0", "7", 2.0), 0);
    }
    EXPECT_TRUE(visa.openSessions().empty());
}

// The ":diag" rule forces a short write, so the 14 requested bytes of ":diag:upd:reb\n" report a
// count of 3; the other writes report their full length including the line feed, 6 for "*idn?". An
// empty command still sends a single line feed.
TEST_F(InstrumentSessionTest, WriteSendsTheCommandAndOneLineFeed) {
    openSession();
    visa.on(":diag", Response::shortWrite(3));
    std::uint32_t count = 99;
    EXPECT_EQ(session.write("*idn?", count), 0);
    EXPECT_EQ(count, 6u);
    EXPECT_EQ(session.write(":diag:upd:reb", count), 0);
    EXPECT_EQ(count, 3u);  // what the library accepted, passed on as it is
    EXPECT_EQ(session.write(std::string("ab\0cd", 5), count), 0);  // text ends at its NUL
    EXPECT_EQ(session.write("", count), 0);
    ASSERT_EQ(visa.writes.size(), 4u);
    EXPECT_EQ(visa.writes[0].bytes, "*idn?\n");
    EXPECT_EQ(visa.writes[0].requested, 6u);
    EXPECT_EQ(visa.writes[0].session, session.handle);
    EXPECT_EQ(visa.writes[1].requested, 14u);
    EXPECT_EQ(visa.writes[2].bytes, "ab\n");
    EXPECT_EQ(visa.writes[3].bytes, "\n");
}

// A prepared block command goes out byte for byte: a NUL in its data is data (its header
// counts it), and nothing is added or cut.
TEST_F(InstrumentSessionTest, PreparedCommandsAreSentAsTheirBytesStand) {
    openSession();
    // The second and third commands contain NULs, so they are built with explicit lengths; the
    // empty command still succeeds with a count of zero.
    const std::string cases[] = {
        ":blk #14S3AB\n",
        std::string(":blk #15S3\0AB\n", 14),
        std::string(":blk #3\0\0\0\n", 11),
        "",
    };
    for (const std::string& command : cases) {
        std::uint32_t count = 99;
        EXPECT_EQ(session.writeBytes(command, count), 0);
        EXPECT_EQ(count, command.size());
        ASSERT_FALSE(visa.writes.empty());
        EXPECT_EQ(visa.writes.back().bytes, command);
        EXPECT_EQ(visa.writes.back().requested, command.size());
    }
}

// Even the status named kViSuccessMaxCount is returned as it is rather than turned into 0.
TEST_F(InstrumentSessionTest, AnyNonzeroWriteStatusIsAFailure) {
    openSession();
    visa.on("a", Response::writeFails(io::kViErrorTimeout));
    visa.on("b", Response::writeFails(io::kViSuccessMaxCount));
    EXPECT_EQ(session.sendCommand("a"), io::kViErrorTimeout);
    EXPECT_EQ(session.sendCommand("b"), io::kViSuccessMaxCount);
}

// A command of over 9000 bytes goes out in one write with its line feed, neither cut nor split.
TEST_F(InstrumentSessionTest, LongCommandsAreSentWhole) {
    openSession();
    const std::string command = ":diag:update:block? 1, #" + std::string(9000, 'F');
    EXPECT_EQ(session.sendCommand(command), 0);
    EXPECT_EQ(visa.writes.at(0).bytes, command + "\n");
}

// The ten-byte reply is read through an 8-byte buffer: the first read fills it and the second gets
// the remaining 2, both reporting 0 despite the scripted nonzero status, and a third read finds
// nothing and times out.
TEST_F(InstrumentSessionTest, ReadTurnsCompletionCodesIntoSuccess) {
    openSession();
    char buffer[8] = {};
    std::uint32_t count = 0;
    visa.on("q", Response::bytes("0123456789", 0x3FFF0005));
    ASSERT_EQ(session.sendCommand("q"), 0);
    EXPECT_EQ(session.read(buffer, 8, count), 0);  // VI_SUCCESS_MAX_CNT
    EXPECT_EQ(count, 8u);
    EXPECT_EQ(session.read(buffer, 8, count), 0);  // VI_SUCCESS_TERM_CHAR
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(session.read(buffer, 8, count), io::kViErrorTimeout);
}

struct ReplyCase {
    const char* name;
    Response response;
    std::int32_t status;
    std::string reply;
};

// One trailing "\n" or "\r\n" is removed, while a lone "\r" or a second "\n" stays; the text stops
// at the first NUL, and on any failure the reply is emptied rather than left as "stale".
TEST_F(InstrumentSessionTest, ReadReplyStripsOneTerminator) {
    const ReplyCase cases[] = {
        {"crlf", Response::bytes("ABC\r\n"), 0, "ABC"},
        {"lf", Response::bytes("ABC\n"), 0, "ABC"},
        {"cr alone stays", Response::bytes("ABC\r"), 0, "ABC\r"},
        {"one of two lf", Response::bytes("A\n\n"), 0, "A\n"},
        {"lf only", Response::bytes("\n"), 0, ""},
        {"crlf only", Response::bytes("\r\n"), 0, ""},
        {"no terminator", Response::bytes("ABC"), 0, "ABC"},
        {"embedded nul ends the text", Response::bytes(std::string("AB\0CD\n", 6)), 0, "AB"},
        {"completion code", Response::bytes("ABC\n", 0x3FFF0005), 0, "ABC"},
        {"failed read drops data", Response::readFails(io::kViErrorIo, "ABC\n"), io::kViErrorIo,
         ""},
        {"timeout", Response::silent(), io::kViErrorTimeout, ""},
    };
    openSession();
    for (const ReplyCase& c : cases) {
        SCOPED_TRACE(c.name);
        visa.clearRules();
        visa.on("q", c.response);
        ASSERT_EQ(session.sendCommand("q"), 0);
        std::string reply = "stale";
        EXPECT_EQ(session.readReply(reply, 100), c.status);
        EXPECT_EQ(reply, c.reply);
    }
}

// With a 150-byte reply and a limit of 100, only the first 100 bytes come back.
TEST_F(InstrumentSessionTest, ReadReplyReadsAtMostMaxLength) {
    openSession();
    const std::string longReply(150, 'x');
    visa.reply("q", longReply);
    ASSERT_EQ(session.sendCommand("q"), 0);
    std::string reply;
    EXPECT_EQ(session.readReply(reply, 100), 0);
    EXPECT_EQ(reply, longReply.substr(0, 100));
}

// Seconds are multiplied by 1000 and truncated: 1.9999 gives 1999 and 0.0005 gives 0; negative
// values clamp to 0, and values beyond 32 bits clamp to 0xFFFFFFFF.
TEST_F(InstrumentSessionTest, SetTimeoutTruncatesToMilliseconds) {
    const std::pair<double, io::ViUInt32> cases[] = {
        {20.0, 20000}, {2.0, 2000},    {5.0, 5000}, {30.0, 30000},
        {0.0005, 0},   {1.9999, 1999}, {-1.0, 0},   {1e12, 0xFFFFFFFFu}};
    openSession();
    for (const auto& [seconds, milliseconds] : cases) {
        SCOPED_TRACE(seconds);
        EXPECT_EQ(session.setTimeout(seconds), 0);
        EXPECT_EQ(visa.timeoutOf(session.handle), milliseconds);
    }
}

// The first scripted status, which the test calls a warning, is reported as 0, while the error
// status is passed on.
TEST_F(InstrumentSessionTest, SetTimeoutPassesFailuresAndHidesWarnings) {
    openSession();
    visa.failNext(Entry::viSetAttribute, 0x3FFF0084);
    EXPECT_EQ(session.setTimeout(20.0), 0);
    visa.failNext(Entry::viSetAttribute, io::kViErrorSystem);
    EXPECT_EQ(session.setTimeout(20.0), io::kViErrorSystem);
}

// No load() here: every call returns errCouldNotLoad, readReply still empties its reply, and close
// clears even a made-up handle of 5 without calling the library.
TEST_F(InstrumentSessionTest, WithoutALoadedLibraryNothingIsCalled) {
    std::uint32_t count = 0;
    char buffer[4];
    std::string reply = "x";
    EXPECT_EQ(session.open("GPIB0", "7", 2.0), io::errCouldNotLoad);
    EXPECT_EQ(session.write("*idn?", count), io::errCouldNotLoad);
    EXPECT_EQ(session.read(buffer, 4, count), io::errCouldNotLoad);
    EXPECT_EQ(session.readReply(reply, 100), io::errCouldNotLoad);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(session.setTimeout(1.0), io::errCouldNotLoad);
    session.handle = 5;
    session.close();
    EXPECT_EQ(session.handle, 0u);
    EXPECT_TRUE(visa.calls.empty());
}

}  // namespace
}  // namespace kestrova::testing
