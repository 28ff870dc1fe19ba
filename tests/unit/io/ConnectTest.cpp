/*
 * Checks how each instrument family connects: library loading, the resource string it opens, how
 * many attempts it makes and how long it waits, the USB warning dialog, and the failure message.
 * It also checks which sessions and library modules are still open afterwards. The fixture fakes
 * the clock and message boxes, so retries cost no real time and dialog answers are queued ahead.
 * message starts as "stale" so each test shows that connect overwrites it.
 */
#include <string>
#include <vector>

#include "InstrumentFixture.h"

namespace kestrova::testing {
namespace {

using Entry = FakeVisa::Entry;
using Response = FakeVisa::Response;
using platform::Answer;

// Both families report this text when the library cannot be loaded; durnel adds a power-cycle
// sentence after it.
const std::string kLibraryMissing =
    "An error was caused due to a missing or incorrectly installed VISA I/O library. Please "
    "verify the VISA I/O library is installed correctly.";
// Appended to the failure message in the warning box shown when USB attempts run out.
const std::string kUsbAdvice =
    "\n\nIf you received a warning dialog stating a service pack upgrade is needed for USB "
    "Connectivity, select the ok button in the warning dialog box and then okay in this "
    "dialog.  If you did not receive a warning dialog, there was an error when connecting to "
    "your unit.  Please select ok to try to reconnect to the instrument or select cancel.";

// description is the library's text for the status of the last attempt.
std::string noInstrument(const std::string& interfaceName, const std::string& address,
                         const std::string& description) {
    return "No upgradeable instrument found. Interface " + interfaceName + ", Address " + address +
           ", VISA I/O library.\nI/O library error:  " + description;
}

class ConnectTest : public InstrumentTest {
  protected:
    // The durnel identity carries a revision in three dash-separated parts and also needs a
    // checksum reply. With a single-part revision, identification fails.
    void answerAsDurnel() {
        visa.reply("*idn?", "VANTREL,VX2040,SIM0001,A.01.00-A.01.00-A.00.01");
        visa.reply("diag:upd:csum?", "#H00FF");
    }
    // The tarvik identity needs only a single revision, plus a reply to the image-revision query.
    void answerAsTarvik() {
        visa.reply("*idn?", "VANTREL,VX2040,SIM0001,A.01.00");
        visa.reply(":diag:upd:rev?", "A.01.00");
    }
    bool connectDurnel(const std::string& interfaceName, const std::string& address) {
        return durnel.connect(interfaceName, address, message);
    }
    bool connectTarvik(const std::string& interfaceName, const std::string& address) {
        return tarvik.connect(interfaceName, address, "instrumentimage", message);
    }

    io::DurnelInstrument durnel{&platform};
    io::TarvikInstrument tarvik{&platform};
    std::string message = "stale";
};

// The open timeout of 20000 ms is read from the session's handle. The model is lower-cased from
// the identity's "VX2040". A first-try success never sleeps.
TEST_F(ConnectTest, DurnelConnectsAtOnceAndLeavesTheSessionOpenForTwentySeconds) {
    answerAsDurnel();
    EXPECT_TRUE(connectDurnel("GPIB0", "7"));
    EXPECT_EQ(message, "");
    EXPECT_EQ(visa.opened, std::vector<std::string>{"GPIB0::7::INSTR"});
    EXPECT_EQ(visa.openSessions(), std::set<io::ViSession>{durnel.handle});
    EXPECT_EQ(visa.timeoutOf(durnel.handle), 20000u);
    EXPECT_EQ(durnel.model, "vx2040");
    EXPECT_EQ(host.clock.sleeps, 0);
}

TEST_F(ConnectTest, TarvikConnectsAtOnce) {
    answerAsTarvik();
    EXPECT_TRUE(connectTarvik("TCPIP0", "127.0.0.1"));
    EXPECT_EQ(message, "");
    EXPECT_EQ(visa.opened, std::vector<std::string>{"TCPIP0::127.0.0.1::INSTR"});
    EXPECT_EQ(tarvik.revision, "A.01.00");
    // The "instrumentimage" type makes the revision query use 0.
    EXPECT_EQ(visa.commands(), (std::vector<std::string>{"*idn?", ":diag:upd:rev? 0"}));
}

// "::INSTR" is appended unless the address already ends in a SOCKET class, in either letter case.
TEST_F(ConnectTest, ALanAddressOpensTheResourceItNames) {
    const struct {
        const char* interfaceName;
        const char* address;
        const char* resource;
    } cases[] = {
        {"TCPIP0", "10.0.0.5", "TCPIP0::10.0.0.5::INSTR"},
        {"TCPIP0", "host::hislip0", "TCPIP0::host::hislip0::INSTR"},
        {"TCPIP1", "host::inst0", "TCPIP1::host::inst0::INSTR"},
        // A raw socket is no INSTR resource: its address carries the class.
        {"TCPIP0", "host::5025::SOCKET", "TCPIP0::host::5025::SOCKET"},
        {"TCPIP3", "host::5025::socket", "TCPIP3::host::5025::socket"},
        {"GPIB0", "7", "GPIB0::7::INSTR"},
    };
    // The session is closed after each case so every connect opens afresh.
    answerAsTarvik();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resource);
        visa.opened.clear();
        EXPECT_TRUE(connectTarvik(c.interfaceName, c.address));
        tarvik.close();
        EXPECT_EQ(visa.opened, std::vector<std::string>{c.resource});
    }
}

// With no library files present, both families fail on the first step, with no retry and no sleep.
TEST_F(ConnectTest, MissingLibraryEndsAtOnceWithEachFamilysText) {
    visa.files.clear();
    EXPECT_FALSE(connectDurnel("GPIB0", "7"));
    EXPECT_EQ(message, kLibraryMissing +
                           " The firmware update failed.  Please cycle power on the unit and try "
                           "again by selecting the update button.");
    message = "stale";
    EXPECT_FALSE(connectTarvik("GPIB0", "7"));
    EXPECT_EQ(message, kLibraryMissing);
    EXPECT_EQ(host.clock.sleeps, 0);
}

// A missing entry point and a nonzero status from viOpenDefaultRM both count as a failed load.
TEST_F(ConnectTest, AnyLoadFailureGivesTheLibraryText) {
    visa.missingEntryPoints = {"viClear"};
    EXPECT_FALSE(connectTarvik("GPIB0", "7"));
    EXPECT_EQ(message, kLibraryMissing);
    visa.missingEntryPoints.clear();
    visa.failNext(Entry::viOpenDefaultRM, 0x3FFF0077);  // a warning is a failed load too
    EXPECT_FALSE(connectTarvik("GPIB0", "7"));
    EXPECT_EQ(message, kLibraryMissing);
}

// "tcpip0" and "xUSB0" are served, so the refusal is case-sensitive and looks only at the start of
// the name. Refused names are turned away before any open, so opened stays empty.
TEST_F(ConnectTest, GenericVisaServesOnlyGpib) {
    const std::pair<const char*, bool> cases[] = {
        {"TCPIP0", false}, {"USB0", false}, {"GPIB0", true}, {"tcpip0", true}, {"xUSB0", true}};
    const std::string refused =
        "Please use the Vantrel VISA I/O library when communicating via USB or LAN.";
    visa.files = {kGenericLibrary};
    answerAsDurnel();  // tarvik accepts this identity too
    for (const auto& [interfaceName, served] : cases) {
        SCOPED_TRACE(interfaceName);
        visa.clearLog();
        EXPECT_EQ(connectDurnel(interfaceName, "7"), served);
        EXPECT_EQ(message, served ? "" : refused);
        EXPECT_EQ(connectTarvik(interfaceName, "7"), served);
        EXPECT_EQ(message, served ? "" : refused);
        EXPECT_EQ(visa.opened.empty(), !served);
    }
}

// Ten opens with one sleep after each, 500 ms apiece (5000 / 10). The handle is reset to 0 on
// failure. A GPIB address never shows the USB warning.
TEST_F(ConnectTest, DurnelGivesUpAfterTenAttemptsWithTheOpensStatus) {
    visa.openStatusDefault = io::kViErrorResourceNotFound;
    visa.descriptions[io::kViErrorResourceNotFound] = "nobody at that address";
    EXPECT_FALSE(connectDurnel("GPIB0", "7"));
    EXPECT_EQ(message, noInstrument("GPIB0", "7", "nobody at that address"));
    EXPECT_EQ(visa.count(Entry::viOpen), 10);
    EXPECT_EQ(host.clock.sleeps, 10);
    EXPECT_EQ(host.clock.slept, 5000u);
    EXPECT_EQ(durnel.handle, 0u);
    EXPECT_EQ(visa.modulesLoaded(), 1);  // durnel loads the library once
    EXPECT_TRUE(host.messageBoxes.shown.empty());
}

// An instrument that answers but cannot be identified gets status 1; each retry closes the
// session of the attempt before, and only the last attempt's session stays open.
TEST_F(ConnectTest, FailedIdentificationReportsStatusOneAndClosesEachAttemptsSession) {
    visa.reply("*idn?", "VANTREL,VX2040,SIM0001,A.01.00");  // one part only for durnel
    visa.reply("diag:upd:csum?", "0");
    EXPECT_FALSE(connectDurnel("GPIB0", "7"));
    EXPECT_EQ(message, noInstrument("GPIB0", "7", "VISA error 1"));
    // Ten sessions were opened, yet only the one from the tenth attempt is still open.
    EXPECT_EQ(visa.sessionsOpened(), 10);
    EXPECT_EQ(visa.openSessions(), std::set<io::ViSession>{durnel.handle});

    visa.clearRules();
    // The manufacturer "Acme" fails tarvik's identification. The message uses the library's
    // description of status 1 rather than the fallback text.
    visa.reply("*idn?", "Acme,VX2040,SIM0001,A.01.00");
    visa.descriptions[1] = "completion code 1";
    EXPECT_FALSE(connectTarvik("GPIB0", "7"));
    EXPECT_EQ(message, noInstrument("GPIB0", "7", "completion code 1"));
    EXPECT_EQ(visa.openSessions(), std::set<io::ViSession>{tarvik.handle});
}

TEST_F(ConnectTest, DurnelSucceedsWhenTheInstrumentAppearsLater) {
    answerAsDurnel();
    // Four failed opens each sleep once before the fifth attempt succeeds.
    for (int i = 0; i < 4; ++i) visa.failNext(Entry::viOpen, io::kViErrorResourceNotFound);
    EXPECT_TRUE(connectDurnel("GPIB0", "7"));
    EXPECT_EQ(message, "");
    EXPECT_EQ(host.clock.sleeps, 4);
}

// Ok in the first box buys ten more attempts (20 opens in all), and Cancel in the second ends the
// connect.
TEST_F(ConnectTest, UsbWarningAfterTenDurnelAttemptsOffersTenMore) {
    visa.openStatusDefault = io::kViErrorResourceNotFound;
    visa.descriptions[io::kViErrorResourceNotFound] = "not found";
    host.messageBoxes.script(Answer::Ok);
    host.messageBoxes.script(Answer::Cancel);
    EXPECT_FALSE(connectDurnel("USB0", "myscope"));
    const std::string failure = noInstrument("USB0", "myscope", "not found");
    EXPECT_EQ(message, failure);
    EXPECT_EQ(visa.count(Entry::viOpen), 20);
    ASSERT_EQ(host.messageBoxes.shown.size(), 2u);
    const platform::MessageBoxRequest& box = host.messageBoxes.shown[0].request;
    EXPECT_EQ(box.text, failure + kUsbAdvice);
    EXPECT_EQ(box.caption, "Warning");
    EXPECT_EQ(box.buttons, platform::Buttons::OkCancel);
    EXPECT_EQ(box.icon, platform::Icon::Exclamation);
    EXPECT_EQ(box.owner, platform::Owner::None);
}

// Ten failures lead to the box, Ok allows more attempts, and the 13th open succeeds. One box is
// shown. The lower-case "usb0" still triggers the warning, so this check ignores case.
TEST_F(ConnectTest, UsbWarningOkCanLeadToAConnection) {
    answerAsDurnel();
    for (int i = 0; i < 12; ++i) visa.failNext(Entry::viOpen, io::kViErrorResourceNotFound);
    EXPECT_TRUE(connectDurnel("usb0", "alias"));
    EXPECT_EQ(message, "");
    EXPECT_EQ(host.messageBoxes.shown.size(), 1u);
}

// Three loads with one module left live means each attempt unloads the library before loading it
// again.
TEST_F(ConnectTest, TarvikReloadsTheLibraryForEachOfThreeAttempts) {
    visa.openStatusDefault = io::kViErrorResourceNotFound;
    visa.descriptions[io::kViErrorResourceNotFound] = "not found";
    EXPECT_FALSE(connectTarvik("TCPIP0", "bench"));
    EXPECT_EQ(message, noInstrument("TCPIP0", "bench", "not found"));
    EXPECT_EQ(visa.count(Entry::viOpen), 3);
    EXPECT_EQ(visa.modulesLoaded(), 3);
    EXPECT_EQ(visa.liveModules(), 1);
    EXPECT_EQ(host.clock.sleeps, 3);
}

// Each attempt is announced before it starts, with the resource it opens, so that a front
// end can say what the program waits for.
TEST_F(ConnectTest, EveryAttemptIsReportedWithItsNumberAndTheResource) {
    // Records each announcement as "resource attempt/limit".
    struct Recorder final : platform::ActivityReport {
        std::vector<std::string> seen;
        void report(const platform::Activity& a) override {
            seen.push_back(a.resource + " " + std::to_string(a.attempt) + "/" +
                           std::to_string(a.limit));
        }
    } recorder;
    platform.activity = &recorder;
    visa.openStatusDefault = io::kViErrorResourceNotFound;
    EXPECT_FALSE(connectTarvik("TCPIP0", "bench::5025::SOCKET"));
    EXPECT_EQ(recorder.seen, (std::vector<std::string>{"TCPIP0::bench::5025::SOCKET 1/3",
                                                       "TCPIP0::bench::5025::SOCKET 2/3",
                                                       "TCPIP0::bench::5025::SOCKET 3/3"}));
    recorder.seen.clear();
    EXPECT_FALSE(connectDurnel("GPIB1", "7"));
    ASSERT_EQ(recorder.seen.size(), 10u);
    EXPECT_EQ(recorder.seen.front(), "GPIB1::7::INSTR 1/10");
    EXPECT_EQ(recorder.seen.back(), "GPIB1::7::INSTR 10/10");
}

// Tarvik's warning comes after three attempts and grants three more, so Ok then Cancel gives six
// opens.
TEST_F(ConnectTest, TarvikUsbWarningComesAfterThreeAttempts) {
    visa.openStatusDefault = io::kViErrorResourceNotFound;
    host.messageBoxes.script(Answer::Ok);
    host.messageBoxes.script(Answer::Cancel);
    EXPECT_FALSE(connectTarvik("USB0", "USB0::0x1::0x2::SN::INSTR"));
    EXPECT_EQ(visa.count(Entry::viOpen), 6);
    EXPECT_EQ(host.messageBoxes.shown.size(), 2u);
}

// A second connect leaves one session and one library module, not two of each.
TEST_F(ConnectTest, ConnectClosesTheOldSessionAndLibraryFirst) {
    answerAsTarvik();
    ASSERT_TRUE(connectTarvik("GPIB0", "7"));
    ASSERT_TRUE(connectTarvik("GPIB0", "7"));
    EXPECT_EQ(visa.openSessions(), std::set<io::ViSession>{tarvik.handle});
    EXPECT_EQ(visa.liveModules(), 1);
}

}  // namespace
}  // namespace kestrova::testing
