/*
 * Checks how DurnelInstrument and TarvikInstrument open a session and turn the "*idn?" reply into
 * maker, model and revision fields, all scripted through the fake VISA that InstrumentTest wires
 * to the platform. Case tables run each input through openAndIdentify with fresh rules, then
 * compare the return code (0 identified, 1 not, or a VISA status) and the fields left on the
 * object. Other tests pin down the order of queries, where each identification stops, the opening
 * and reply timeouts, and which ":diag:upd:rev?" form Tarvik sends for an image type. The fake
 * moves the shared clock on read timeouts, so long waits can be measured.
 */
#include <optional>
#include <string>
#include <vector>

#include "InstrumentFixture.h"

namespace kestrova::testing {
namespace {

using Response = FakeVisa::Response;

class IdentificationTest : public InstrumentTest {
  protected:
    void SetUp() override { load(); }
};

// One Durnel case: the reply, whether it should identify, and the expected fields; a null model
// skips the model check.
struct IdentityCase {
    const char* name;
    std::string idn;
    bool identified;
    const char* manufacturer;
    const char* model;
    const char* revision;
    const char* revision2;
};

// Inside "VANTREL," + model + ",SN1,A-B-C", the fourth field starts after byte 108 (8 + 95 + 5),
// past the first 100 bytes.
const std::string kLongModel(95, 'M');

// The durnel identification, with the checksum probe answered.
TEST_F(IdentificationTest, DurnelIdentityFromIdnReplies) {
    // The cases show the rules: empty comma fields are skipped, only the first four fields count,
    // the maker field must contain the expected maker in any case, and the fourth field must split
    // on '-' into three parts, whose first two become revision and revision2. A failed split
    // leaves the whole lower-cased field as revision, and with only three fields the model keeps
    // its case.
    const IdentityCase cases[] = {
        {"plain", "VANTREL,MODEL1,SN1,A.01-B.02-C.03", true, "vantrel", "model1", "a.01", "b.02"},
        {"simulator", "Vantrel Instruments,VX2040,SIM0001,A.01.00-A.01.00-A.00.01", true,
         "vantrel instruments", "vx2040", "a.01.00", "a.01.00"},
        {"maker inside a longer name", "Acme-VanTrel GmbH,VX2060,7,X-Y-Z", true,
         "acme-vantrel gmbh", "vx2060", "x", "y"},
        {"empty fields skipped", ",,VANTREL,,VX2040,,SN1,,A-B-C,", true, "vantrel", "vx2040", "a",
         "b"},
        {"fields after the fourth ignored", "VANTREL,VX2040,SN1,A-B-C,extra,more", true, "vantrel",
         "vx2040", "a", "b"},
        {"loader model, empty middle part", "VANTREL,LOADER_VX2040,SN1,A--C", true, "vantrel",
         "loader_vx2040", "a", ""},
        {"crlf terminator", "VANTREL,VX2040,SN1,A-B-C\r", true, "vantrel", "vx2040", "a", "b"},
        {"one dash", "VANTREL,MODEL1,SN1,A.01-B.02", false, "vantrel", "model1", "a.01-b.02", ""},
        {"three fields", "VANTREL,MODEL1,SN1", false, "vantrel", "MODEL1", "", ""},
        {"one field", "VANTREL", false, "vantrel", "", "", ""},
        {"other maker", "Keysight,VX2040,SN1,A-B-C", false, "keysight", "vx2040", "a", "b"},
        {"fourth field beyond 100 bytes", "VANTREL," + kLongModel + ",SN1,A-B-C", false, "vantrel",
         nullptr, "", ""},
    };
    for (const IdentityCase& c : cases) {
        SCOPED_TRACE(c.name);
        io::DurnelInstrument unit(&platform);
        visa.clearRules();
        visa.reply("*idn?", c.idn);
        // Durnel reports identified only when this checksum probe is answered; the content of its
        // reply is not checked here.
        visa.reply("diag:upd:csum?", "#H1A2B");
        EXPECT_EQ(unit.openAndIdentify("GPIB0", "7"), c.identified ? 0 : 1);
        EXPECT_EQ(unit.manufacturer, c.manufacturer);
        if (c.model) {
            EXPECT_EQ(unit.model, c.model);
        }
        EXPECT_EQ(unit.revision, c.revision);
        EXPECT_EQ(unit.revision2, c.revision2);
        // Closing releases the session, so the next case's unit opens afresh.
        unit.close();
    }
}

// With no rule for the checksum probe, both queries are still sent and identification fails with
// 1.
TEST_F(IdentificationTest, DurnelNeedsTheChecksumProbeAnswered) {
    io::DurnelInstrument unit(&platform);
    visa.reply("*idn?", "VANTREL,MODEL1,SN1,A.01-B.02-C.03");
    EXPECT_EQ(unit.openAndIdentify("GPIB0", "7"), 1);
    EXPECT_EQ(visa.commands(), (std::vector<std::string>{"*idn?", "diag:upd:csum?"}));
    EXPECT_EQ(host.clock.slept, 20000u);  // the probe waited out the connected timeout
}

// The steps run in their order and stop at the first failure: durnel probes the checksum only
// after the revision split and the manufacturer test passed; tarvik asks for the running
// revision before it looks at the manufacturer.
TEST_F(IdentificationTest, IdentificationStepsStopAtTheFirstFailure) {
    // The expected commands for each instrument, given one idn reply; both instruments run on the
    // same rules, and the log is cleared before each one.
    struct Case {
        const char* name;
        const char* idn;
        std::vector<std::string> durnelCommands;
        std::vector<std::string> tarvikCommands;
    };
    // A three-field reply stops both instruments after "*idn?". A revision without two dashes, or
    // another maker, stops Durnel before the probe, but Tarvik still sends ":diag:upd:rev? 0" for
    // its empty image type.
    const Case cases[] = {
        {"identified",
         "VANTREL,VX2040,SN1,A-B-C",
         {"*idn?", "diag:upd:csum?"},
         {"*idn?", ":diag:upd:rev? 0"}},
        {"revision does not split",
         "VANTREL,VX2040,SN1,A-B",
         {"*idn?"},
         {"*idn?", ":diag:upd:rev? 0"}},
        {"other maker", "Acme,VX2040,SN1,A-B-C", {"*idn?"}, {"*idn?", ":diag:upd:rev? 0"}},
        {"unrecognized identity", "VANTREL,VX2040,SN1", {"*idn?"}, {"*idn?"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        visa.clearRules();
        visa.reply("*idn?", c.idn);
        visa.reply("diag:upd:csum?", "0");
        visa.reply(":diag:upd:rev?", "A.02.00");
        io::DurnelInstrument durnel(&platform);
        visa.clearLog();
        durnel.openAndIdentify("GPIB0", "7");
        EXPECT_EQ(visa.commands(), c.durnelCommands);
        io::TarvikInstrument tarvik(&platform);
        visa.clearLog();
        tarvik.openAndIdentify("GPIB0", "7", "");
        EXPECT_EQ(visa.commands(), c.tarvikCommands);
    }
}

// Opening sets 2000 ms; a successful identification then raises the timeout to 20000 ms and leaves
// only the unit's own session open.
TEST_F(IdentificationTest, AttemptOpensWithTwoSecondsThenWaitsTwentyForReplies) {
    io::DurnelInstrument unit(&platform);
    visa.reply("*idn?", "VANTREL,MODEL1,SN1,A-B-C");
    visa.reply("diag:upd:csum?", "0");
    EXPECT_EQ(unit.openAndIdentify("GPIB0", "7"), 0);
    EXPECT_EQ(visa.timeouts, (std::vector<io::ViUInt32>{2000, 20000}));
    EXPECT_EQ(visa.openSessions(), std::set<io::ViSession>{unit.handle});
}

// The open status is returned unchanged as the result, and no command reaches the fake.
TEST_F(IdentificationTest, FailedOpenIsTheAttemptsStatus) {
    io::TarvikInstrument unit(&platform);
    visa.openStatusDefault = io::kViErrorResourceNotFound;
    EXPECT_EQ(unit.openAndIdentify("GPIB0", "7", ""), io::kViErrorResourceNotFound);
    EXPECT_TRUE(visa.commands().empty());
}

// Three fields give errUnrecognizedInstrument, a failed write gives its own status, and having no
// rule gives a read timeout. A four-field reply succeeds and empties identityExtra, even though
// that reply has no extra data.
TEST_F(IdentificationTest, IdentityQueryReportsUnrecognizedAndIoStatuses) {
    io::TarvikInstrument unit(&platform);
    ASSERT_EQ(unit.open("GPIB0", "7", 2.0), 0);
    visa.reply("*idn?", "VANTREL,MODEL1,SN1");
    EXPECT_EQ(unit.queryIdentity(), io::errUnrecognizedInstrument);
    visa.clearRules();
    visa.on("*idn?", Response::writeFails(io::kViErrorIo));
    EXPECT_EQ(unit.queryIdentity(), io::kViErrorIo);
    visa.clearRules();
    EXPECT_EQ(unit.queryIdentity(), io::kViErrorTimeout);
    unit.identityExtra = "old";
    visa.reply("*idn?", "VANTREL,MODEL1,SN1,A");
    EXPECT_EQ(unit.queryIdentity(), 0);
    EXPECT_EQ(unit.identityExtra, "");
}

struct TarvikCase {
    const char* name;
    std::string idn;
    std::optional<std::string> runningRevision;  // none: the query times out
    bool identified;
    const char* manufacturer;
    const char* model;
    const char* revision;
};

TEST_F(IdentificationTest, TarvikIdentityFromIdnAndRunningRevision) {
    // Tarvik lower-cases the maker but keeps the model's case. A running-revision reply replaces
    // the idn revision, with every "loader_" removed, including one formed when an inner one is
    // taken out, and all other text such as quotes kept. If that query fails, the lower-cased
    // fourth idn field is kept whole without splitting on '-'. A maker mismatch still stores the
    // running revision.
    const TarvikCase cases[] = {
        {"one dash is fine", "VANTREL,MODEL1,SN1,A.01-B.02", std::string("loader_A.02.00"), true,
         "vantrel", "MODEL1", "A.02.00"},
        {"loader_ joined by a removal is removed too", "VANTREL,VX2040,SIM0001,A.01.00",
         std::string("loaloader_der_A.02.00"), true, "vantrel", "VX2040", "A.02.00"},
        {"running revision kept as sent", "VANTREL,VX2040,SIM0001,A.01.00",
         std::string("\"B.01.00\""), true, "vantrel", "VX2040", "\"B.01.00\""},
        {"failed query keeps idn revision", "VANTREL,VX2040,SIM0001,A.01.00-X", std::nullopt, true,
         "vantrel", "VX2040", "a.01.00-x"},
        {"empty running revision", "VANTREL,VX2040,SIM0001,A.01.00", std::string(""), true,
         "vantrel", "VX2040", ""},
        {"three fields", "VANTREL,VX2040,SIM0001", std::string("A.02.00"), false, "vantrel",
         "VX2040", ""},
        {"other maker", "Tektronix,VX2040,SN,A", std::string("A.02.00"), false, "tektronix",
         "VX2040", "A.02.00"},
    };
    for (const TarvikCase& c : cases) {
        SCOPED_TRACE(c.name);
        io::TarvikInstrument unit(&platform);
        visa.clearRules();
        visa.reply("*idn?", c.idn);
        if (c.runningRevision) visa.reply(":diag:upd:rev?", *c.runningRevision);
        // "instrumentimage" selects the ":diag:upd:rev? 0" form.
        EXPECT_EQ(unit.openAndIdentify("TCPIP0", "sim", "instrumentimage"), c.identified ? 0 : 1);
        EXPECT_EQ(unit.manufacturer, c.manufacturer);
        EXPECT_EQ(unit.model, c.model);
        EXPECT_EQ(unit.revision, c.revision);
        EXPECT_EQ(unit.revision2, "");
        unit.close();
    }
}

// Only "updateimage", compared without regard to case, selects argument 1; an empty name, another
// name or a name with a space selects 0. The queries get no reply here, and only the sent command
// is compared.
TEST_F(IdentificationTest, RunningRevisionQueryFollowsTheImageType) {
    const std::pair<const char*, const char*> cases[] = {
        {"UpdateImage", ":diag:upd:rev? 1"},     {"updateimage", ":diag:upd:rev? 1"},
        {"instrumentimage", ":diag:upd:rev? 0"}, {"", ":diag:upd:rev? 0"},
        {"update image", ":diag:upd:rev? 0"},
    };
    io::TarvikInstrument unit(&platform);
    ASSERT_EQ(unit.open("GPIB0", "7", 2.0), 0);
    for (const auto& [imageType, command] : cases) {
        SCOPED_TRACE(imageType);
        visa.clearLog();
        unit.queryRunningRevision(imageType);
        EXPECT_EQ(visa.commands(), std::vector<std::string>{command});
    }
}

}  // namespace
}  // namespace kestrova::testing
