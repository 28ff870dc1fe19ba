// The C interface through the shared library: handles, status texts, attributes, parsing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

#include "LoopbackPeer.h"
#include "vantrelvisa/vantrelvisa.h"

namespace {

// Fixture that gives each test its own default resource manager in rm. Tests use rm as a live
// session and, with an offset or a made-up number beside it, as a handle that was never issued.
class Api : public testing::Test {
  protected:
    // The ASSERT in SetUp stops the test before its body runs, so no test body ever sees rm still
    // at 0.
    void SetUp() override { ASSERT_EQ(viOpenDefaultRM(&rm), VI_SUCCESS); }
    // rm is closed here whatever the test did, and the status of the close is not checked.
    void TearDown() override { viClose(rm); }
    ViSession rm = 0;
};

// Every listed status must be described with VI_SUCCESS and a session of 0, so no open session is
// needed.
TEST(StatusDesc, DescribesEveryStatusTheLibraryReturns) {
    const ViStatus statuses[] = {
        VI_SUCCESS,
        VI_SUCCESS_TERM_CHAR,
        VI_SUCCESS_MAX_CNT,
        VI_SUCCESS_EVENT_DIS,
        VI_SUCCESS_QUEUE_EMPTY,
        VI_WARN_NULL_OBJECT,
        VI_WARN_UNKNOWN_STATUS,
        VI_ERROR_INV_OBJECT,
        VI_ERROR_INV_EXPR,
        VI_ERROR_RSRC_NFOUND,
        VI_ERROR_INV_RSRC_NAME,
        VI_ERROR_INV_ACC_MODE,
        VI_ERROR_TMO,
        VI_ERROR_NSUP_ATTR,
        VI_ERROR_NSUP_ATTR_STATE,
        VI_ERROR_ATTR_READONLY,
        VI_ERROR_INV_EVENT,
        VI_ERROR_ALLOC,
        VI_ERROR_INV_MASK,
        VI_ERROR_IO,
        VI_ERROR_INV_FMT,
        VI_ERROR_NSUP_OPER,
        VI_ERROR_INV_PARAMETER,
        VI_ERROR_INV_PROT,
        VI_ERROR_NIMPL_OPER,
        VI_ERROR_SESN_NLOCKED,
        VI_ERROR_CONN_LOST,
        VI_ERROR_SYSTEM_ERROR,
        VI_ERROR_LIBRARY_NFOUND,
        VI_ERROR_RSRC_LOCKED,
        VI_ERROR_ABORT,
        VI_ERROR_INV_DEGREE,
        VI_ERROR_INV_JOB_ID,
        VI_ERROR_INV_MODE,
        VI_SUCCESS_NESTED_SHARED,
        VI_SUCCESS_NESTED_EXCLUSIVE,
        VI_ERROR_INV_LOCK_TYPE,
        VI_ERROR_INV_ACCESS_KEY,
    };
    for (ViStatus status : statuses) {
        char text[256];
        // Prefilling with 'x' rather than zeros means a description left without a terminator is
        // caught: strlen would run past the 256 bytes instead of stopping at a stray zero.
        std::memset(text, 'x', sizeof text);
        EXPECT_EQ(viStatusDesc(0, status, text), VI_SUCCESS) << status;
        EXPECT_LT(std::strlen(text), sizeof text);
        // More than ten characters is more than a bare name. "VI_SUCCESS" alone is exactly 10, so
        // each text must carry words after the code's name.
        EXPECT_GT(std::strlen(text), 10u);
    }
    char text[256];
    // The exact form checked for one code is the name, a colon, then a sentence ending in a full
    // stop.
    ASSERT_EQ(viStatusDesc(0, VI_ERROR_TMO, text), VI_SUCCESS);
    EXPECT_STREQ(text, "VI_ERROR_TMO: Timeout expired before operation completed.");
}

TEST(StatusDesc, UnknownCodeIsNamedAndWarned) {
    char text[256];
    // A code outside the table still gets text, but the status becomes the warning. The code is
    // written as eight hex digits and then in decimal.
    EXPECT_EQ(viStatusDesc(0, 1, text), VI_WARN_UNKNOWN_STATUS);
    EXPECT_STREQ(text, "Unknown status code 0x00000001 (1).");
    // Session 12345 was never opened, yet the call still answers, so the session is not checked
    // here. A negative code shows its signed decimal value.
    EXPECT_EQ(viStatusDesc(12345, -10000, text), VI_WARN_UNKNOWN_STATUS);
    EXPECT_NE(std::string(text).find("(-10000)"), std::string::npos);
}

// Input case does not matter. "tcpip2" yields board 2, and the expanded name upper-cases the
// interface and the class but keeps "hislip0" as typed. alias starts as "junk" and must come back
// empty, so the alias output is written even when there is no alias.
TEST_F(Api, ParseRsrcExGivesTypeBoardClassAndCanonicalName) {
    ViUInt16 type = 0, board = 0;
    char cls[256], expanded[256], alias[256] = "junk";
    ASSERT_EQ(
        viParseRsrcEx(rm, "tcpip2::10.1.2.3::hislip0::instr", &type, &board, cls, expanded, alias),
        VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_TCPIP);
    EXPECT_EQ(board, 2);
    EXPECT_STREQ(cls, "INSTR");
    EXPECT_STREQ(expanded, "TCPIP2::10.1.2.3::hislip0::INSTR");
    EXPECT_STREQ(alias, "");
    ASSERT_EQ(viParseRsrc(rm, "GPIB0::5::0::INSTR", &type, &board), VI_SUCCESS);
    EXPECT_EQ(type, VI_INTF_GPIB);
    // A SOCKET resource with no port is a malformed name, not a resource that could not be found.
    EXPECT_EQ(viParseRsrc(rm, "TCPIP::h::SOCKET", &type, &board), VI_ERROR_INV_RSRC_NAME);
    // rm + 1000 is not a handle, so the session is refused with INV_OBJECT before the name is
    // parsed.
    EXPECT_EQ(viParseRsrc(rm + 1000, "GPIB0::5::INSTR", &type, &board), VI_ERROR_INV_OBJECT);
}

// Each failed open must write 0 to the output handle. The table differs by platform because USB
// and GPIB are reached differently on Windows.
TEST_F(Api, OpenFailuresLeaveTheHandleZero) {
    struct {
        const char* name;
        ViStatus status;
    } cases[] = {
        {"TCPIP::h::SOCKET", VI_ERROR_INV_RSRC_NAME},
        {"notAnAlias", VI_ERROR_RSRC_NFOUND},
#if defined(_WIN32)
        // USB and GPIB go to an installed VISA, and the tests' machine has none.
        {"USB0::0xFFFE::0xFFFD::ABSENT::INSTR", VI_ERROR_LIBRARY_NFOUND},
        {"GPIB0::INTFC", VI_ERROR_LIBRARY_NFOUND},
#else
        // No such USB instrument is plugged in; GPIB interface sessions are not offered.
        {"USB0::0xFFFE::0xFFFD::ABSENT::INSTR", VI_ERROR_RSRC_NFOUND},
        {"GPIB0::INTFC", VI_ERROR_NIMPL_OPER},
#endif
        // Nothing listens on port 1 of the loopback interface.
        {"TCPIP0::127.0.0.1::1::SOCKET", VI_ERROR_RSRC_NFOUND},
        {"TCPIP0::no-such-host.invalid::5025::SOCKET", VI_ERROR_RSRC_NFOUND},
    };
    for (const auto& c : cases) {
        // 77 is a sentinel: if viOpen left the output untouched, the check after the call would
        // fail.
        ViSession vi = 77;
        EXPECT_EQ(viOpen(rm, c.name, VI_NO_LOCK, 0, &vi), c.status) << c.name;
        EXPECT_EQ(vi, 0u) << c.name;
    }
    ViSession vi = 77;
    // Asking for an exclusive and a shared lock at once is an invalid access mode. It is reported
    // for a GPIB name that is never reached.
    EXPECT_EQ(viOpen(rm, "GPIB0::7::INSTR", VI_EXCLUSIVE_LOCK | VI_SHARED_LOCK, 0, &vi),
              VI_ERROR_INV_ACC_MODE);
    EXPECT_EQ(viOpen(12345, "GPIB0::7::INSTR", VI_NO_LOCK, 0, &vi), VI_ERROR_INV_OBJECT);
}

// A VXI-11 device that accepts the connection and never answers create_link: the open
// ends by the caller's open timeout, not by the default bound of five seconds.
TEST_F(Api, VxiOpenEndsByItsOpenTimeout) {
    // The handler only accepts the connection and sends nothing, so the client waits for a
    // create_link reply that never comes.
    vantrelvisa::test::LoopbackPeer silent(
        [](vantrelvisa::test::LoopbackPeer& peer) { peer.accept(); });
    std::string name = "TCPIP0::127.0.0.1," + std::to_string(silent.port()) + "::inst0::INSTR";
    ViSession vi = 77;
    auto started = std::chrono::steady_clock::now();
    // The open timeout is 300 ms. The 2500 ms bound leaves room above that but stays under the
    // five-second default, so an open that ignored its argument fails the test.
    EXPECT_EQ(viOpen(rm, name.c_str(), VI_NO_LOCK, 300, &vi), VI_ERROR_TMO);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
    EXPECT_EQ(vi, 0u);
}

// Register-based, memory and interface-control operations exist for every client that
// looks them up, and say that no session of this library has them.
TEST_F(Api, OperationsNoInterfaceHasAnswerNotSupported) {
    ViUInt8 byte = 0;
    ViUInt64 wide = 0;
    ViAddr mapped = &byte;
    ViBusAddress offset = 0;
    ViUInt32 count = 0;
    ViJobId job = 0;
    ViUInt16 got = 0;
    // Each entry wraps one operation with fixed, well-formed arguments, so the loop can call it
    // with either handle.
    const std::function<ViStatus(ViSession)> calls[] = {
        [&](ViSession s) { return viIn8(s, 0, 0, &byte); },
        [&](ViSession s) { return viIn64Ex(s, 0, 0, &wide); },
        [&](ViSession s) { return viOut32(s, 0, 0, 1); },
        [&](ViSession s) { return viMoveIn16(s, 0, 0, 1, reinterpret_cast<ViAUInt16>(&wide)); },
        [&](ViSession s) { return viMoveOut8Ex(s, 0, 0, 1, &byte); },
        [&](ViSession s) { return viMove(s, 0, 0, 1, 0, 0, 1, 1); },
        [&](ViSession s) { return viMoveAsync(s, 0, 0, 1, 0, 0, 1, 1, &job); },
        [&](ViSession s) { return viMapAddress(s, 0, 0, 1, VI_FALSE, nullptr, &mapped); },
        [&](ViSession s) { return viUnmapAddress(s); },
        [&](ViSession s) { return viMemAlloc(s, 16, &offset); },
        [&](ViSession s) { return viMemFree(s, 0); },
        [&](ViSession s) { return viMapTrigger(s, 0, 1, 0); },
        [&](ViSession s) { return viGpibControlREN(s, 1); },
        [&](ViSession s) { return viGpibSendIFC(s); },
        [&](ViSession s) { return viGpibCommand(s, &byte, 1, &count); },
        [&](ViSession s) { return viAssertUtilSignal(s, 0); },
        [&](ViSession s) { return viVxiCommandQuery(s, 0, 0, &count); },
        [&](ViSession s) { return viUsbControlIn(s, 0x80, 6, 0x100, 0, 1, &byte, &got); },
    };
    for (size_t i = 0; i < std::size(calls); ++i) {
        // rm is a valid session that has none of these operations, so each must say not supported.
        // 12345 is no session at all, so the handle check must answer first.
        EXPECT_EQ(calls[i](rm), VI_ERROR_NSUP_OPER) << "call " << i;
        EXPECT_EQ(calls[i](12345), VI_ERROR_INV_OBJECT) << "call " << i;
    }
    // mapped started out pointing at byte, so viMapAddress must have cleared its output even while
    // refusing.
    EXPECT_EQ(mapped, nullptr);
    // viPeek64 returns no status, so only its output is checked: wide must hold 0 afterwards.
    viPeek64(rm, &wide, &wide);
    EXPECT_EQ(wide, 0u);
}

TEST_F(Api, FindWithNothingPresentReportsNotFound) {
    // list and count start non-zero, so the checks below show that a search that finds nothing
    // writes 0 to both. "[abc" has an unclosed bracket and is refused as an expression.
    ViFindList list = 5;
    ViUInt32 count = 9;
    char desc[256];
    EXPECT_EQ(viFindRsrc(rm, "?*::INSTR", &list, &count, desc), VI_ERROR_RSRC_NFOUND);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(list, 0u);
    EXPECT_EQ(viFindRsrc(rm, "[abc", &list, &count, desc), VI_ERROR_INV_EXPR);
}

TEST_F(Api, ManagerAttributesWriteTheirOwnWidthOnly) {
    unsigned char buffer[16];
    // The buffer is filled with 0xEE and the attribute is written at offset 4. Bytes 3 and 6 must
    // keep 0xEE, so only bytes 4 and 5 are written.
    std::memset(buffer, 0xEE, sizeof buffer);
    ASSERT_EQ(viGetAttribute(rm, VI_ATTR_RSRC_MANF_ID, buffer + 4), VI_SUCCESS);
    EXPECT_EQ(buffer[3], 0xEE);
    EXPECT_EQ(buffer[6], 0xEE);  // a ViUInt16 writes two bytes

    char name[256];
    ASSERT_EQ(viGetAttribute(rm, VI_ATTR_RSRC_MANF_NAME, name), VI_SUCCESS);
    EXPECT_STREQ(name, "Vantrel Technologies");

    ViUInt32 timeout = 0;
    // Junk above the attribute's 32 bits, as a binding passing 64 bits may leave, is ignored.
    ASSERT_EQ(viSetAttribute(rm, VI_ATTR_TMO_VALUE, (ViAttrState{0xABCD} << 32) | 1234u),
              VI_SUCCESS);
    // The value written was 0xABCD in the upper 32 bits and 1234 below them; only 1234 comes back.
    ASSERT_EQ(viGetAttribute(rm, VI_ATTR_TMO_VALUE, &timeout), VI_SUCCESS);
    EXPECT_EQ(timeout, 1234u);
    // The manufacturer ID is read-only, the termination character is not an attribute the manager
    // has, and an attribute ID it does not know is refused the same way.
    EXPECT_EQ(viSetAttribute(rm, VI_ATTR_RSRC_MANF_ID, 1), VI_ERROR_ATTR_READONLY);
    EXPECT_EQ(viSetAttribute(rm, VI_ATTR_TERMCHAR, 1), VI_ERROR_NSUP_ATTR);
    EXPECT_EQ(viGetAttribute(rm, 0x3FFF7777, buffer), VI_ERROR_NSUP_ATTR);
}

// A second manager gets a handle different from rm. Once it is closed, every call on it, including
// a second close, answers INV_OBJECT, while closing handle 0 is only a warning.
TEST_F(Api, ClosedAndUnknownHandlesAreRefused) {
    ViSession other = 0;
    ASSERT_EQ(viOpenDefaultRM(&other), VI_SUCCESS);
    EXPECT_NE(other, rm);
    ASSERT_EQ(viClose(other), VI_SUCCESS);
    EXPECT_EQ(viClose(other), VI_ERROR_INV_OBJECT);
    ViUInt32 count = 0;
    EXPECT_EQ(viRead(other, reinterpret_cast<ViPBuf>(&count), 4, &count), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viWrite(other, reinterpret_cast<ViConstBuf>("x"), 1, &count), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClear(other), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viSetAttribute(other, VI_ATTR_TMO_VALUE, 1), VI_ERROR_INV_OBJECT);
    EXPECT_EQ(viClose(0), VI_WARN_NULL_OBJECT);
}

}  // namespace
