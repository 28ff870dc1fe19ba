// The session's formatted buffers over a scripted transport: which bytes go out in which
// writes and with END, and how replies arriving in pieces are scanned.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdarg>
#include <deque>
#include <string>
#include <vector>

#include "Session.h"
#include "formatted/SessionIo.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
// Set under AddressSanitizer, detected either through GCC's macro or Clang's __has_feature, so the
// address-space-limit test below is left out of such builds.
#define KESTROVA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KESTROVA_ADDRESS_SANITIZER 1
#endif
#endif

namespace vantrelvisa {
namespace {

using namespace formatted;

// Records every write; serves scripted reads, each one piece ending as scripted.
class ScriptedTransport : public Transport {
  public:
    // The bytes one scripted reply serves, and how the read that takes its last byte reports its
    // end.
    struct Piece {
        std::string bytes;
        ReadEnd end;
    };
    // Holds references to the fixture's containers, so the fixture must outlive the transport it
    // hands to the session.
    ScriptedTransport(std::vector<std::string>& writes, std::deque<Piece>& replies)
        : writes_(writes), replies_(replies) {}
    // Logs each write as its bytes, with "<END>" appended when END was asked for. It always
    // reports the whole size written, so the session never has to retry.
    ViStatus write(const uint8_t* data, size_t size, bool end, const Deadline&,
                   size_t& written) override {
        writes_.push_back(std::string(reinterpret_cast<const char*>(data), size) +
                          (end ? "<END>" : ""));
        written = size;
        return VI_SUCCESS;
    }
    // With nothing scripted it reports a timeout. Otherwise it serves up to capacity bytes from
    // the front piece: a read that leaves bytes behind ends with maxCount, and the one that
    // empties the piece ends as scripted. For "ABCDEF\n" with END and capacity 4, the reads give
    // "ABCD" (maxCount) and then "EF\n" (END).
    ViStatus read(uint8_t* buffer, size_t capacity, const ReadSettings&, const Deadline&,
                  size_t& count, ReadEnd& why) override {
        if (replies_.empty()) return VI_ERROR_TMO;
        Piece& piece = replies_.front();
        count = std::min(capacity, piece.bytes.size());
        std::copy_n(piece.bytes.begin(), count, buffer);
        piece.bytes.erase(0, count);
        why = piece.bytes.empty() ? piece.end : ReadEnd::maxCount;
        if (piece.bytes.empty()) replies_.pop_front();
        return VI_SUCCESS;
    }
    ViStatus clear(const Deadline&) override { return VI_SUCCESS; }
    ViStatus close(const Deadline&) override { return VI_SUCCESS; }

  private:
    std::vector<std::string>& writes_;
    std::deque<Piece>& replies_;
};

class FormattedSession : public testing::Test {
  protected:
    // writes and replies are declared before session, so they are already built when the transport
    // is given references to them.
    FormattedSession()
        : session(ResourceName{}, std::make_unique<ScriptedTransport>(writes, replies)) {}

    // Shadows ::printf inside the fixture, sending the format to the session's write buffer with
    // the shared deadline.
    ViStatus printf(const char* format, ...) {
        va_list list;
        va_start(list, format);
        FormatArgs args(list);
        va_end(list);
        return sessionPrintf(session, format, args, deadline);
    }
    ViStatus scanf(const char* format, ...) {
        va_list list;
        va_start(list, format);
        FormatArgs args(list);
        va_end(list);
        return sessionScanf(session, format, args, deadline);
    }

    std::vector<std::string> writes;
    std::deque<ScriptedTransport::Piece> replies;
    Session session;
    // A single deadline five seconds from fixture construction, shared by every call in a test.
    Deadline deadline = Deadline::after(std::chrono::seconds(5));
};

// writeSize 4 cuts "0123456789\n" into 4-byte writes. Only the last one carries END, because the
// format ended in a line feed. "AB" has no line feed, so it waits in the buffer until the explicit
// flush sends it with END.
TEST_F(FormattedSession, EndGoesOnlyWithTheLineFeedOfTheFormatOrAFlush) {
    session.formatted.writeSize = 4;
    ASSERT_EQ(printf("%s\n", "0123456789"), VI_SUCCESS);
    ASSERT_EQ(printf("AB"), VI_SUCCESS);
    EXPECT_EQ(writes, (std::vector<std::string>{"0123", "4567", "89\n<END>"}));
    ASSERT_EQ(sendWriteBuffer(session, session.attributes.sendEndEnabled, deadline), VI_SUCCESS);
    EXPECT_EQ(writes.back(), "AB<END>");

    writes.clear();
    // With END disabled, "C\n" goes out without it. After END is enabled again, VI_FLUSH_ON_ACCESS
    // flushes "D" at the end of its own call, with END.
    session.attributes.sendEndEnabled = false;
    ASSERT_EQ(printf("C\n"), VI_SUCCESS);
    session.attributes.sendEndEnabled = true;
    session.attributes.writeBufferMode = VI_FLUSH_ON_ACCESS;
    ASSERT_EQ(printf("D"), VI_SUCCESS);
    EXPECT_EQ(writes, (std::vector<std::string>{"C\n", "D<END>"}));
}

// The failing call's "BAD" is withdrawn while the earlier "*CLS;" stays. The two good calls then
// leave together in one write.
TEST_F(FormattedSession, AFormatErrorTakesBackWhatItsCallBuffered) {
    ASSERT_EQ(printf("*CLS;"), VI_SUCCESS);
    EXPECT_EQ(printf("BAD%q"), VI_ERROR_INV_FMT);
    ASSERT_EQ(printf("*RST\n"), VI_SUCCESS);
    EXPECT_EQ(writes, (std::vector<std::string>{"*CLS;*RST\n<END>"}));
}

#if !defined(_WIN32) && !defined(KESTROVA_ADDRESS_SANITIZER)
// Huge widths and precisions fail at once, in a process that could not hold their text:
// the child has 1 GiB of address space, and the formats ask for two thousand million bytes.
// Nothing reaches the device and the session's write buffer stays as it was.
TEST_F(FormattedSession, HugeFieldsFailAtOnceUnderAMemoryLimit) {
    // Buffered before the fork, so the child inherits it and can check that the failing calls
    // leave it as it was.
    ASSERT_EQ(printf("*CLS;"), VI_SUCCESS);
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        // Soft and hard limits are both 1 GiB of address space. Each of the formats below asks for
        // 2147483646 characters, far beyond that.
        const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
        // Exit code 2 marks a child that could not set the limit, kept apart from 1, which means
        // the checks failed.
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        int failures = 0;
        failures += printf("%.2147483646f\n", 1.0) != VI_ERROR_INV_FMT;
        failures += printf("%2147483646d\n", 1) != VI_ERROR_INV_FMT;
        failures += printf("%*s\n", 2147483646, "x") != VI_ERROR_INV_FMT;
        failures += !writes.empty();
        failures += session.formatted.out != std::vector<uint8_t>{'*', 'C', 'L', 'S', ';'};
        // _exit ends the child without running the test framework's exit handlers or destructors
        // on its copy of the fixture.
        _exit(failures == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child killed by a signal, for instance from failing to allocate, is reported as such
    // rather than as a wrong exit code.
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

// A block header that is not one is a failure of the scan, not an empty block; a read that
// fails while the header arrives keeps its own status.
TEST_F(FormattedSession, MalformedBlockHeadersFailTheScan) {
    // A header with no length digit, a non-digit or a blank among the digits fails with
    // VI_ERROR_IO. A header or block cut short before END ("#312" promises three digits, "#15AB"
    // five bytes) runs out of scripted replies, so the transport's timeout is kept.
    const struct {
        const char* reply;
        ViStatus status;
    } cases[] = {{"#-5\n", VI_ERROR_IO},  {"#\n", VI_ERROR_IO},     {"#A12\n", VI_ERROR_IO},
                 {"#", VI_ERROR_IO},      {"#3 12\n", VI_ERROR_IO}, {"#312", VI_ERROR_TMO},
                 {"#15AB", VI_ERROR_TMO}, {"#13abc\n", VI_SUCCESS}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        // Clears whatever the previous case left in the read buffer, so each reply is scanned from
        // its start.
        session.formatted.discardInput();
        replies = {{c.reply, ReadEnd::end}};
        char data[8] = {};
        int count = 8;
        EXPECT_EQ(scanf("%#b", &count, data), c.status);
        if (c.status == VI_ERROR_IO) {
            // The count is reset to 0 on a malformed header, not left at the room of 8.
            EXPECT_EQ(count, 0);
        }
    }
}

TEST_F(FormattedSession, ScansReadOnAcrossPiecesAndStopAtTheEndOfAReply) {
    // With readSize 3, "12,3" arrives as "12," and then "3". The second number is only complete
    // after "4;9" comes in, giving 34, and ';' stops it.
    session.formatted.readSize = 3;
    replies = {{"12,3", ReadEnd::maxCount}, {"4;9\n", ReadEnd::end}, {"7\n", ReadEnd::end}};
    int a = 0, b = 0, c = 0;
    ASSERT_EQ(scanf("%d,%d", &a, &b), VI_SUCCESS);
    EXPECT_EQ(a, 12);
    EXPECT_EQ(b, 34);
    // The rest of the reply is the next scan's; the line feed before END goes with it.
    ASSERT_EQ(scanf(";%d", &c), VI_SUCCESS);
    EXPECT_EQ(c, 9);
    // The rest of the first reply was used up by the previous scan, so this one reads the second
    // reply, "7\n".
    ASSERT_EQ(scanf("%d", &c), VI_SUCCESS);
    EXPECT_EQ(c, 7);
}

TEST_F(FormattedSession, BufferedReadsReportHowTheirPieceEnded) {
    replies = {{"ABCDEF\n", ReadEnd::end}, {"GH\r", ReadEnd::termChar}};
    char text[16];
    size_t got = 0;
    // Four bytes fill the caller's room before the piece ends, hence VI_SUCCESS_MAX_CNT. The next
    // read takes the rest up to END, and the last piece ends on its terminator.
    EXPECT_EQ(bufferedRead(session, reinterpret_cast<uint8_t*>(text), 4, got, deadline),
              VI_SUCCESS_MAX_CNT);
    EXPECT_EQ(std::string(text, got), "ABCD");
    EXPECT_EQ(bufferedRead(session, reinterpret_cast<uint8_t*>(text), 16, got, deadline),
              VI_SUCCESS);
    EXPECT_EQ(std::string(text, got), "EF\n");
    EXPECT_EQ(bufferedRead(session, reinterpret_cast<uint8_t*>(text), 16, got, deadline),
              VI_SUCCESS_TERM_CHAR);
    EXPECT_EQ(std::string(text, got), "GH\r");
}

TEST_F(FormattedSession, FlushingTheReadBufferReadsToTheEndOfTheReply) {
    // With readSize 2 the %c pulls in "AB". Dropping the buffer then reads and discards up to END,
    // so "CDEF" never reaches the next scan.
    session.formatted.readSize = 2;
    replies = {{"ABCDEF", ReadEnd::end}, {"GH", ReadEnd::end}};
    char c[3] = {};
    ASSERT_EQ(scanf("%c", c), VI_SUCCESS);
    EXPECT_EQ(c[0], 'A');
    ASSERT_EQ(dropReadBuffer(session, deadline), VI_SUCCESS);
    // %2c stores exactly two chars with no NUL. c[2] is still zero from its initialiser, which
    // lets EXPECT_STREQ compare it.
    ASSERT_EQ(scanf("%2c", c), VI_SUCCESS);
    EXPECT_STREQ(c, "GH");
}

TEST_F(FormattedSession, ANewCommandDropsTheUnreadRestOfTheLastReply) {
    // %c takes only 'X'. The printf of a new command throws away "YZ\n", so %d reads the second
    // reply instead of failing on 'Y'.
    replies = {{"XYZ\n", ReadEnd::end}, {"1\n", ReadEnd::end}};
    char c = 0;
    int n = 0;
    ASSERT_EQ(scanf("%c", &c), VI_SUCCESS);
    ASSERT_EQ(printf("*OPC?\n"), VI_SUCCESS);
    ASSERT_EQ(scanf("%d", &n), VI_SUCCESS);
    EXPECT_EQ(n, 1);
}

}  // namespace
}  // namespace vantrelvisa
