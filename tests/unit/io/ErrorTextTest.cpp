/*
 * Checks how a session turns a VISA status into text. It asks the loaded library for a
 * description, passing the session's handle or 0 when closed, and falls back to "VISA error "
 * followed by the number. textFor presets "stale" so each call shows that the text is replaced.
 */
#include <string>

#include "IoFixture.h"
#include "io/InstrumentSession.h"

namespace kestrova::testing {
namespace {

using Entry = FakeVisa::Entry;

class ErrorTextTest : public IoTest {
  protected:
    std::string textFor(std::int32_t code) {
        std::string text = "stale";
        session.errorText(code, text);
        return text;
    }
    io::InstrumentSession session;
};

TEST_F(ErrorTextTest, DescriptionComesFromTheLibraryForTheSessionsHandle) {
    load();
    visa.descriptions[io::kViErrorTimeout] = "timed out";
    EXPECT_EQ(textFor(io::kViErrorTimeout), "timed out");
    EXPECT_EQ(visa.calls.back().object, 0u);  // a closed session asks with 0
    ASSERT_EQ(session.open("GPIB0", "7", 2.0), 0);
    textFor(io::kViErrorTimeout);
    EXPECT_EQ(visa.calls.back().object, session.handle);
}

TEST_F(ErrorTextTest, UndescribedStatusFallsBackToItsNumber) {
    load();
    // The fake has no description for status 1 until one is added below, so the fallback text is
    // used.
    EXPECT_EQ(textFor(1), "VISA error 1");  // the library's unknown-status warning
    visa.failNext(Entry::viStatusDesc, io::kViErrorInvalidObject);
    EXPECT_EQ(textFor(io::kViErrorTimeout), "VISA error -1073807339");
    visa.descriptions[1] = "completion code one";
    EXPECT_EQ(textFor(1), "completion code one");
}

TEST_F(ErrorTextTest, LongDescriptionsStopAtTheLibrarysBuffer) {
    load();
    // A 400-character description is cut to 255 characters.
    visa.descriptions[-5] = std::string(400, 'd');
    EXPECT_EQ(textFor(-5), std::string(255, 'd'));
}

// load() is never called here, so no library is asked.
TEST_F(ErrorTextTest, WithoutALoadedLibraryTheNumberIsTheText) {
    EXPECT_EQ(textFor(-1073807339), "VISA error -1073807339");
}

}  // namespace
}  // namespace kestrova::testing
