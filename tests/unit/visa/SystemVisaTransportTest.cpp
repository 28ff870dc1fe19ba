// Sessions passed on to the VISA installed on the machine, against a stand-in for that
// library: what each call hands over (timeouts, termination, the end of a message), what it
// takes back (statuses, counts, read ends), and that every session it opened is closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Cancellation.h"
#include "FailureDetail.h"
#include "SystemVisa.h"
#include "SystemVisaTransport.h"

namespace vantrelvisa {
namespace {

constexpr ViSession kManager = 10;
constexpr ViSession kSession = 20;

// The stand-in's state: what it was asked, and what it answers next.
struct Installed {
    // A negative status fails the open without setting the session; any other status sets kSession
    // and is returned.
    ViStatus openStatus = VI_SUCCESS;
    std::map<ViAttr, ViAttrState> attributes;
    // Counts every setAttribute call, so a test can see whether settings that did not change were
    // sent again.
    int attributeCalls = 0;
    // Every handle passed to close, in the order the calls came.
    std::vector<ViObject> closed;
    int managersOpened = 0;
    struct Written {
        std::string bytes;
        // Copied from VI_ATTR_SEND_END_EN when write runs; map operator[] gives 0 when that
        // attribute was never set.
        ViAttrState sendEnd;
    };
    std::vector<Written> written;
    // At the default min(cnt, writeTakes) is cnt; at 4 the message "*IDN?\n" arrives as "*IDN" and
    // then "?\n".
    ViUInt32 writeTakes = 0xFFFFFFFFu;  // at most this many bytes per viWrite
    std::string reply;
    ViStatus readStatus = VI_SUCCESS;
    // With an 8-byte buffer and readClaims 4096, 8 bytes are stored but 4096 is reported.
    ViUInt32 readClaims = 0;  // when set, the count viRead reports whatever it stored
    ViUInt32 lastReadCount = 0;
    std::vector<std::string> found;
    ViStatus findStatus = VI_SUCCESS;
};
// The calls are lambdas with no captures, so they reach the current test's state only through this
// pointer, which the fixture sets in SetUp and clears in TearDown.
Installed* installed = nullptr;

SystemVisa standIn() {
    SystemVisa visa;
    // This path must appear in the failure detail of a failed open.
    visa.path = "C:\\Windows\\system32\\visa64.dll";
    SystemVisaCalls& c = visa.calls;
    c.openDefaultRM = [](ViPSession vi) -> ViStatus {
        ++installed->managersOpened;
        *vi = kManager;
        return VI_SUCCESS;
    };
    c.open = [](ViSession, ViConstRsrc, ViAccessMode, ViUInt32, ViPSession vi) -> ViStatus {
        if (installed->openStatus < VI_SUCCESS) return installed->openStatus;
        *vi = kSession;
        return installed->openStatus;
    };
    c.close = [](ViObject vi) -> ViStatus {
        installed->closed.push_back(vi);
        return VI_SUCCESS;
    };
    c.statusDesc = [](ViObject, ViStatus, ViChar desc[]) -> ViStatus {
        // The text is the same whatever the status, and the failed-open test looks for it in the
        // detail.
        std::strcpy(desc, "VI_ERROR_RSRC_NFOUND: no listener at that GPIB address");
        return VI_SUCCESS;
    };
    c.setAttribute = [](ViObject, ViAttr attribute, ViAttrState value) -> ViStatus {
        ++installed->attributeCalls;
        installed->attributes[attribute] = value;
        return VI_SUCCESS;
    };
    c.write = [](ViSession, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) -> ViStatus {
        const ViUInt32 taken = std::min(cnt, installed->writeTakes);
        installed->written.push_back({std::string(reinterpret_cast<const char*>(buf), taken),
                                      installed->attributes[VI_ATTR_SEND_END_EN]});
        *retCnt = taken;
        return VI_SUCCESS;
    };
    c.read = [](ViSession, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt) -> ViStatus {
        installed->lastReadCount = cnt;
        // Copies as much of `reply` as fits in `cnt`, before the status is chosen, so error
        // answers also hand back the bytes.
        const size_t n = std::min<size_t>(cnt, installed->reply.size());
        std::copy_n(installed->reply.begin(), n, buf);
        *retCnt = installed->readClaims ? installed->readClaims : static_cast<ViUInt32>(n);
        return installed->readStatus;
    };
    c.findRsrc = [](ViSession, ViConstString, ViPFindList list, ViPUInt32 count,
                    ViChar desc[]) -> ViStatus {
        if (installed->findStatus < VI_SUCCESS) return installed->findStatus;
        *list = 30;
        *count = static_cast<ViUInt32>(installed->found.size());
        // The first name goes out with the count of all the names; the ones left are given out by
        // findNext.
        std::strcpy(desc, installed->found.front().c_str());
        installed->found.erase(installed->found.begin());
        return VI_SUCCESS;
    };
    c.findNext = [](ViFindList, ViChar desc[]) -> ViStatus {
        // Once the list is empty, findNext reports VI_ERROR_RSRC_NFOUND, which ends the search.
        if (installed->found.empty()) return VI_ERROR_RSRC_NFOUND;
        std::strcpy(desc, installed->found.front().c_str());
        installed->found.erase(installed->found.begin());
        return VI_SUCCESS;
    };
    c.parseRsrcEx = [](ViSession, ViConstRsrc name, ViPUInt16, ViPUInt16, ViChar[],
                       ViChar expanded[], ViChar[]) -> ViStatus {
        // Only "bench-meter" is a known alias; any other name gives VI_ERROR_RSRC_NFOUND and
        // leaves `expanded` unwritten.
        if (std::string(name) != "bench-meter") return VI_ERROR_RSRC_NFOUND;
        std::strcpy(expanded, "GPIB0::22::INSTR");
        return VI_SUCCESS;
    };
    return visa;
}

class SystemVisaSession : public ::testing::Test {
  protected:
    void SetUp() override { installed = &state; }
    void TearDown() override { installed = nullptr; }

    // EXPECT and not ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void.
    std::unique_ptr<Transport> open() {
        std::unique_ptr<Transport> transport;
        EXPECT_EQ(SystemVisaTransport::open(visa, "GPIB0::7::INSTR", Deadline::never(), transport),
                  VI_SUCCESS);
        return transport;
    }

    Installed state;
    SystemVisa visa = standIn();
};

TEST_F(SystemVisaSession, AFailedOpenKeepsTheStatusSaysWhyAndClosesTheManager) {
    // The open fails at the session, after the manager was already opened.
    state.openStatus = VI_ERROR_RSRC_NFOUND;
    std::unique_ptr<Transport> transport;
    EXPECT_EQ(SystemVisaTransport::open(visa, "GPIB0::7::INSTR", Deadline::never(), transport),
              VI_ERROR_RSRC_NFOUND);
    EXPECT_FALSE(transport);
    const char* detail = failureDetail(VI_ERROR_RSRC_NFOUND);
    ASSERT_NE(detail, nullptr);
    for (const char* part : {"C:\\Windows\\system32\\visa64.dll", "GPIB0::7::INSTR",
                             "no listener at that GPIB address"})
        EXPECT_NE(std::string(detail).find(part), std::string::npos) << detail;
    // Only the manager is closed, because no session handle was given out.
    EXPECT_EQ(state.closed, std::vector<ViObject>{kManager});
}

TEST_F(SystemVisaSession, EverySessionIsClosedOnceWithItsManager) {
    {
        auto transport = open();
        EXPECT_EQ(transport->close(Deadline::never()), VI_SUCCESS);
        // A second close returns success without closing again, as the expected close list shows.
        EXPECT_EQ(transport->close(Deadline::never()), VI_SUCCESS);
    }
    {
        // A transport that is never closed closes its session and manager in its destructor.
        auto dropped = open();  // released without close: the destructor closes it
    }
    // Each transport closes its session before its manager, and each handle is closed exactly
    // once.
    EXPECT_EQ(state.closed, (std::vector<ViObject>{kSession, kManager, kSession, kManager}));
    EXPECT_EQ(state.managersOpened, 2);
}

// The read's end comes from the installed VISA's status; a failure keeps what arrived.
TEST_F(SystemVisaSession, ReadEndsAsTheInstalledVisaSays) {
    struct Case {
        ViStatus answer;
        bool termCharEnabled;
        ViStatus status;
        ReadEnd why;
    } cases[] = {
        {VI_SUCCESS, false, VI_SUCCESS, ReadEnd::end},
        {VI_SUCCESS_TERM_CHAR, true, VI_SUCCESS, ReadEnd::termChar},
        {VI_SUCCESS_MAX_CNT, false, VI_SUCCESS, ReadEnd::maxCount},
        {VI_ERROR_TMO, false, VI_ERROR_TMO, ReadEnd::maxCount},
        {VI_ERROR_CONN_LOST, true, VI_ERROR_CONN_LOST, ReadEnd::maxCount},
    };
    auto transport = open();
    state.reply = "1.02\n";
    for (const Case& c : cases) {
        state.readStatus = c.answer;
        uint8_t buffer[16] = {};
        // Starts at 99 so the check below proves the count is written even when the read fails.
        size_t count = 99;
        ReadEnd why = ReadEnd::end;
        EXPECT_EQ(transport->read(buffer, sizeof buffer, {c.termCharEnabled, '\n'},
                                  Deadline::never(), count, why),
                  c.status);
        EXPECT_EQ(count, 5u);
        // `why` is checked only on success; after an error its value is not part of the check.
        if (c.status == VI_SUCCESS) {
            EXPECT_EQ(why, c.why) << c.answer;
        }
    }
}

// A library that reports more bytes than the buffer holds is not believed.
TEST_F(SystemVisaSession, ACountBeyondTheBufferIsCut) {
    auto transport = open();
    state.reply = "12345678";
    // The claim far exceeds the 8-byte buffer, and the transport must report at most sizeof
    // buffer.
    state.readClaims = 4096;
    uint8_t buffer[8] = {};
    size_t count = 0;
    ReadEnd why = ReadEnd::end;
    EXPECT_EQ(transport->read(buffer, sizeof buffer, {}, Deadline::never(), count, why),
              VI_SUCCESS);
    EXPECT_EQ(count, sizeof buffer);
}

TEST_F(SystemVisaSession, TimeoutsAndTerminationGoOverOnlyWhenTheyChange) {
    auto transport = open();
    uint8_t buffer[8] = {};
    size_t count = 0;
    ReadEnd why = ReadEnd::end;
    ASSERT_EQ(transport->read(buffer, sizeof buffer, {true, '\r'}, Deadline::never(), count, why),
              VI_SUCCESS);
    // Deadline::never() is sent as VI_TMO_INFINITE.
    EXPECT_EQ(state.attributes[VI_ATTR_TMO_VALUE], VI_TMO_INFINITE);
    EXPECT_EQ(state.attributes[VI_ATTR_TERMCHAR], static_cast<ViAttrState>('\r'));
    EXPECT_EQ(state.attributes[VI_ATTR_TERMCHAR_EN], static_cast<ViAttrState>(VI_TRUE));
    const int calls = state.attributeCalls;
    ASSERT_EQ(transport->read(buffer, sizeof buffer, {true, '\r'}, Deadline::never(), count, why),
              VI_SUCCESS);
    // The same settings a second time cause no setAttribute calls.
    EXPECT_EQ(state.attributeCalls, calls);

    // A bounded call hands over what is left of its deadline, never 0 (which would be "do not
    // wait at all"), even when the deadline has passed.
    ASSERT_EQ(transport->read(buffer, sizeof buffer, {},
                              Deadline::after(std::chrono::milliseconds(60000)), count, why),
              VI_SUCCESS);
    // About 60000 ms remain, so the timeout sent is above 0 and at most 60000.
    EXPECT_GT(state.attributes[VI_ATTR_TMO_VALUE], 0u);
    EXPECT_LE(state.attributes[VI_ATTR_TMO_VALUE], 60000u);
    // The empty termination `{}` turns the termination character off, so this change is sent.
    EXPECT_EQ(state.attributes[VI_ATTR_TERMCHAR_EN], static_cast<ViAttrState>(VI_FALSE));
    ASSERT_EQ(transport->read(buffer, sizeof buffer, {},
                              Deadline::after(std::chrono::milliseconds(-5)), count, why),
              VI_SUCCESS);
    // A deadline that passed 5 ms ago still sends 1 ms and not 0.
    EXPECT_EQ(state.attributes[VI_ATTR_TMO_VALUE], 1u);
}

// The end flag of each write call decides VI_ATTR_SEND_END_EN for that call: off for the head and
// on for the tail.
TEST_F(SystemVisaSession, OnlyTheLastWriteOfAMessageEndsIt) {
    auto transport = open();
    size_t written = 0;
    const std::string head = ":FW:BLOCK ", tail = "#15ABCDE\n";
    ASSERT_EQ(transport->write(reinterpret_cast<const uint8_t*>(head.data()), head.size(), false,
                               Deadline::never(), written),
              VI_SUCCESS);
    EXPECT_EQ(written, head.size());
    ASSERT_EQ(transport->write(reinterpret_cast<const uint8_t*>(tail.data()), tail.size(), true,
                               Deadline::never(), written),
              VI_SUCCESS);
    ASSERT_EQ(state.written.size(), 2u);
    EXPECT_EQ(state.written[0].bytes, head);
    EXPECT_EQ(state.written[0].sendEnd, static_cast<ViAttrState>(VI_FALSE));
    EXPECT_EQ(state.written[1].bytes, tail);
    EXPECT_EQ(state.written[1].sendEnd, static_cast<ViAttrState>(VI_TRUE));
}

// A library that takes part of a write is given the rest; one that takes nothing while
// saying it succeeded ends the write instead of looping for ever.
TEST_F(SystemVisaSession, AShortWriteGoesOnAndAWriteTakingNothingFails) {
    auto transport = open();
    const std::string message = "*IDN?\n";
    size_t written = 0;
    state.writeTakes = 4;
    EXPECT_EQ(transport->write(reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                               true, Deadline::after(std::chrono::milliseconds(60000)), written),
              VI_SUCCESS);
    EXPECT_EQ(written, message.size());
    ASSERT_EQ(state.written.size(), 2u);
    EXPECT_EQ(state.written[0].bytes + state.written[1].bytes, message);
    // A call that reports success but takes 0 bytes makes the write fail with VI_ERROR_IO, with 0
    // reported as written.
    state.writeTakes = 0;
    EXPECT_EQ(transport->write(reinterpret_cast<const uint8_t*>(message.data()), message.size(),
                               true, Deadline::never(), written),
              VI_ERROR_IO);
    EXPECT_EQ(written, 0u);
}

TEST_F(SystemVisaSession, ACancelledCallDoesNotReachTheInstalledVisa) {
    auto transport = open();
    Cancellation cancellation;
    cancellation.terminate();
    const Deadline deadline = Deadline::never().cancellableBy(&cancellation);
    uint8_t buffer[8] = {};
    size_t count = 0;
    ReadEnd why = ReadEnd::end;
    EXPECT_EQ(transport->read(buffer, sizeof buffer, {}, deadline, count, why), VI_ERROR_ABORT);
    EXPECT_EQ(transport->write(buffer, sizeof buffer, true, deadline, count), VI_ERROR_ABORT);
    // lastReadCount would be 8 if read had been called, and `written` would have an entry if write
    // had been called.
    EXPECT_EQ(state.lastReadCount, 0u);
    EXPECT_TRUE(state.written.empty());
}

// Calls the installed VISA does not export are not supported there; locks then hold within
// this process, as for protocols without locks.
TEST_F(SystemVisaSession, MissingEntryPointsAreUnsupportedOperations) {
    auto transport = open();
    uint16_t statusByte = 0;
    EXPECT_EQ(transport->clear(Deadline::never()), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(transport->readStatusByte(statusByte, Deadline::never()), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(transport->trigger(Deadline::never()), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(transport->gpibControlRen(VI_GPIB_REN_ASSERT, Deadline::never()), VI_ERROR_NSUP_OPER);
    EXPECT_EQ(transport->lock(VI_EXCLUSIVE_LOCK, "", Deadline::never()), VI_SUCCESS);
    EXPECT_EQ(transport->unlock(VI_EXCLUSIVE_LOCK, Deadline::never()), VI_SUCCESS);
    transport->interruptDevice();
}

TEST_F(SystemVisaSession, AnInstalledVisasSearchIsReadWholeAndItsManagerClosed) {
    // findRsrc gives out the first name and findNext the other two, until findNext reports
    // VI_ERROR_RSRC_NFOUND.
    state.found = {"GPIB0::7::INSTR", "USB0::0x1AB1::0x04CE::DS1ZA1::INSTR", "ASRL1::INSTR"};
    EXPECT_EQ(findOnSystemVisa(visa, "?*INSTR"),
              (std::vector<std::string>{"GPIB0::7::INSTR", "USB0::0x1AB1::0x04CE::DS1ZA1::INSTR",
                                        "ASRL1::INSTR"}));
    // The search opens one manager and closes it before it returns the list.
    EXPECT_EQ(state.closed, std::vector<ViObject>{kManager});
    state.closed.clear();
    state.findStatus = VI_ERROR_RSRC_NFOUND;
    // A failing findRsrc gives an empty list, and the manager is still closed.
    EXPECT_TRUE(findOnSystemVisa(visa, "?*INSTR").empty());
    EXPECT_EQ(state.closed, std::vector<ViObject>{kManager});
}

// An alias kept in the installed VISA's own table stands for its resource; one it does not
// know stands for nothing. Either way the manager opened for asking is closed.
TEST_F(SystemVisaSession, AnInstalledVisasAliasIsExpanded) {
    EXPECT_EQ(expandOnSystemVisa(visa, "bench-meter"), "GPIB0::22::INSTR");
    // An unknown alias gives "" and not an error status.
    EXPECT_EQ(expandOnSystemVisa(visa, "no-such-alias"), "");
    // One manager for each call, closed whether the expansion succeeded or not.
    EXPECT_EQ(state.closed, (std::vector<ViObject>{kManager, kManager}));
    visa.calls.parseRsrcEx = nullptr;
    EXPECT_EQ(expandOnSystemVisa(visa, "bench-meter"), "");
}

}  // namespace
}  // namespace vantrelvisa
