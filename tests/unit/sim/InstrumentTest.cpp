#include <gtest/gtest.h>

#include "SimUnit.h"

namespace kestrova::sim {
namespace {

using testing::durnel;
using testing::durnelStart;
using testing::sampleImage;
using testing::SimUnit;
using testing::tarvik;
using testing::tarvikStart;

TEST(Instrument, IdentityFollowsFamilyOptionsAndFaults) {
    struct Case {
        SimConfig config;
        const char* idn;
    };
    // custom sets every revision field to a different value, so the three parts of the durnel
    // identity can be told apart; tarvik identities carry only the main revision.
    SimConfig custom = durnel();
    custom.model = "VX2060";
    custom.serial = "SN42";
    custom.revision = "B.01.00";
    custom.updateRevision = "B.02.00";
    custom.bootRevision = "B.00.07";
    SimConfig other = tarvik();
    other.faults.otherMaker = true;
    const Case cases[] = {
        {tarvik(), "Vantrel Technologies,VX2040,SIM0001,A.01.00"},
        {durnel(), "Vantrel Technologies,VX2040,SIM0001,A.01.00-A.01.00-A.00.01"},
        {custom, "Vantrel Technologies,VX2060,SN42,B.01.00-B.02.00-B.00.07"},
        {other, "Ostrander Instruments,VX2040,SIM0001,A.01.00"},
    };
    for (const Case& c : cases) {
        SimUnit unit(c.config);
        EXPECT_EQ(unit.ask("*idn?"), c.idn);
        // Upper case and a trailing CR LF must give the same reply as the plain lower-case query.
        EXPECT_EQ(unit.ask("*IDN?\r\n"), c.idn);
    }
}

TEST(Instrument, ErrorQueueRecordsRefusedCommands) {
    SimUnit unit(tarvik());
    EXPECT_EQ(unit.ask("syst:err?"), "+0,\"No error\"");
    EXPECT_FALSE(unit.run("bogus:command").reply);
    EXPECT_FALSE(unit.run("diag:upd:csum?").reply);  // a durnel command on a tarvik unit
    // Two refused commands leave two -113 entries, so the long form and the NEXT form each return
    // one before the queue reads empty.
    EXPECT_EQ(unit.ask(":SYSTem:ERRor?"), "-113,\"Undefined header\"");
    EXPECT_EQ(unit.ask("SYST:ERR:NEXT?"), "-113,\"Undefined header\"");
    EXPECT_EQ(unit.ask("syst:err?"), "+0,\"No error\"");
    unit.run("bogus");
    // *cls empties the queue, so the entry left by "bogus" is gone.
    unit.run("*cls");
    EXPECT_EQ(unit.ask("syst:err?"), "+0,\"No error\"");
    EXPECT_EQ(unit.ask("*opc?"), "1");
    // Forty refusals overflow the queue. Thirty reads and one more return -113, then -350 comes,
    // then empty, so the queue held 32 entries ending with the overflow marker.
    for (int i = 0; i < 40; ++i) unit.run("bogus");
    for (int i = 0; i < 30; ++i) unit.ask("syst:err?");
    EXPECT_EQ(unit.ask("syst:err?"), "-113,\"Undefined header\"");
    EXPECT_EQ(unit.ask("syst:err?"), "-350,\"Queue overflow\"");
    EXPECT_EQ(unit.ask("syst:err?"), "+0,\"No error\"");
}

// Each step: a message, its reply, whether the unit then requests service, and the serial
// poll that follows (-1: no poll).
TEST(Instrument, StatusRegistersRaiseARequestOnEachRisingSummary) {
    SimUnit unit(tarvik());
    int requests = 0;
    // The sink counts each service request the unit raises, so each step can check that exactly
    // one new request, or none, appeared.
    unit.instrument.setServiceRequestSink([&] { ++requests; });
    struct Step {
        const char* message;
        const char* reply;
        bool requests;
        int poll;
    };
    // "*sre 96" sets bits 5 and 6, but *sre? reads back only 32. A 0x60 poll is ESB (0x20) plus
    // RQS (0x40), 0x04 is EAV, and "*sre 20" enables MAV (16) and EAV (4). The steps depend on
    // their order, because each poll clears RQS and each register read clears its bits.
    const Step steps[] = {
        {"*ese 1;*ese?", "1", false, -1},
        {"*sre 96;*sre?", "32", false, 0x00},  // bit 6 is the summary itself
        {"*opc", "<none>", true, 0x60},        // ESB, and RQS for the poll that answers it
        {"*stb?", "96", false, 0x20},          // MSS stays while ESB does; RQS went with the poll
        {"*opc", "<none>", false, -1},         // the summary was already set: no new request
        {"*esr?", "1", false, 0x00},           // reading the register clears it and ESB
        {"*opc", "<none>", true, -1},          // a new rising summary
        {"*cls", "<none>", false, 0x00},       // clears the register and the pending request
        {"bogus", "<none>", false, 0x04},      // EAV is not enabled
        {"*sre 20", "<none>", true, -1},       // enabling EAV while it is set raises at once
        {"*opc?", "1", true, -1},              // with MAV enabled every reply asks for service
        {"*sre 999", "<none>", false, -1},     // out of range: refused and recorded
    };
    for (const Step& step : steps) {
        const int before = requests;
        EXPECT_EQ(unit.ask(step.message), step.reply) << step.message;
        EXPECT_EQ(requests - before, step.requests ? 1 : 0) << step.message;
        if (step.poll >= 0) {
            // Only steps with a poll value read the status byte, so RQS survives the steps without
            // one.
            EXPECT_EQ(unit.instrument.serialPoll(false), step.poll) << step.message;
        }
    }
    // The refused "*sre 999" left the enable register at 20 and put an entry in the error queue,
    // which *cls then empties.
    EXPECT_EQ(unit.ask("*sre?"), "20");
    unit.run("*cls");
    EXPECT_EQ(unit.ask("syst:err?"), "+0,\"No error\"");
}

TEST(Instrument, LongErrorQueueFaultOutlastsADrainOfFifty) {
    SimConfig config = durnel();
    // The fault keeps 60 entries, more than a drain of fifty reads would clear.
    config.faults.errorQueue = 60;
    SimUnit unit(config);
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 60; ++i) EXPECT_EQ(unit.ask("syst:err?").substr(0, 5), "-310,");
        EXPECT_EQ(unit.ask("syst:err?"), "+0,\"No error\"");
        unit.instrument.powerCycle();  // the entries come back at every power-on
        // One simulated second lets the power-on finish before the next round drains the queue
        // again.
        unit.pass(1);
    }
}

TEST(Instrument, DurnelInstrumentImageThroughTheLoader) {
    SimUnit unit(durnel());
    EXPECT_EQ(unit.ask("diag:upd:csum?"), "+0");
    // The loader reboot gives no reply and leaves the unit rebooting and refusing connections
    // until a simulated second passes.
    const Outcome reboot = unit.run(":diag:upd:reb");
    EXPECT_FALSE(reboot.reply);
    EXPECT_EQ(reboot.after, Outcome::After::reboot);
    EXPECT_FALSE(unit.instrument.acceptsConnections());
    EXPECT_EQ(unit.mode(), "rebooting");
    unit.pass(1.0);
    EXPECT_TRUE(unit.instrument.acceptsConnections());
    // After the reboot the loader runs, and its identity puts "loader_" before the model.
    EXPECT_EQ(unit.ask("*idn?"),
              "Vantrel Technologies,loader_VX2040,SIM0001,A.01.00-A.01.00-A.00.01");

    // The stored revision changes as soon as the end is accepted, but the running identity stays
    // the loader's until the next power cycle.
    EXPECT_EQ(unit.ask(durnelStart()), "+0");
    EXPECT_EQ(unit.ask(":diag:upd:block:size?"), "4096");
    EXPECT_EQ(unit.sendDurnelBlocks(sampleImage()), "+0");
    EXPECT_EQ(unit.durnelEnd(), "+0");
    EXPECT_EQ(unit.instrument.state()["storedRevision"], "A.02.00");
    EXPECT_EQ(unit.ask("*idn?"),
              "Vantrel Technologies,loader_VX2040,SIM0001,A.01.00-A.01.00-A.00.01");

    unit.instrument.powerCycle();
    unit.pass(1.0);
    EXPECT_EQ(unit.ask("*idn?"), "Vantrel Technologies,VX2040,SIM0001,A.02.00-A.01.00-A.00.01");
    EXPECT_EQ(unit.ask("syst:err?"), "+0,\"No error\"");
}

TEST(Instrument, DurnelUpdateImageThenReboot) {
    SimUnit unit(durnel());
    // After the plain reboot only the second revision field of the identity changes, from A.01.00
    // to A.02.00.
    EXPECT_EQ(unit.ask(durnelStart(66)), "+0");
    EXPECT_EQ(unit.sendDurnelBlocks(sampleImage()), "+0");
    EXPECT_EQ(unit.durnelEnd(), "+0");
    EXPECT_EQ(unit.run(":diag:reboot").after, Outcome::After::reboot);
    unit.pass(1.0);
    EXPECT_EQ(unit.ask("*idn?"), "Vantrel Technologies,VX2040,SIM0001,A.01.00-A.02.00-A.00.01");
}

TEST(Instrument, DurnelRamBasedImageRunsAtOnceAndIsGoneAfterPowerCycle) {
    SimUnit unit(durnel());
    EXPECT_EQ(unit.ask(durnelStart(177)), "+0");
    EXPECT_EQ(unit.sendDurnelBlocks(sampleImage()), "+0");
    EXPECT_EQ(unit.durnelEnd(), "+0");
    // This image runs as soon as the end is accepted, and a power cycle brings back the previous
    // second field.
    EXPECT_EQ(unit.ask("*idn?"), "Vantrel Technologies,VX2040,SIM0001,A.01.00-A.02.00-A.00.01");
    unit.instrument.powerCycle();
    unit.pass(1.0);
    EXPECT_EQ(unit.ask("*idn?"), "Vantrel Technologies,VX2040,SIM0001,A.01.00-A.01.00-A.00.01");
}

TEST(Instrument, TarvikImagesSetRevisionAndPriority) {
    struct Case {
        const char* end;
        const char* revisionQuery;
        const char* priority;
        const char* idnAfterReboot;
    };
    // With end argument 1 the new revision lands in slot 0 and runs after the reboot. With 2 it
    // lands in slot 1, the priority query on slot 0 reads +2, and the unit still boots A.01.00.
    const Case cases[] = {
        {":diag:upd:end? 1,0", "diag:upd:rev? 0", "+1",
         "Vantrel Technologies,VX2040,SIM0001,A.02.00"},
        {":diag:upd:end? 2,0", "diag:upd:rev? 1", "+2",
         "Vantrel Technologies,VX2040,SIM0001,A.01.00"},
    };
    for (const Case& c : cases) {
        SimUnit unit(tarvik());
        EXPECT_EQ(unit.ask(":diag:upd:rev? 0"), "A.01.00");
        EXPECT_EQ(unit.ask(tarvikStart()), "+0,\"ok\"");
        EXPECT_EQ(unit.sendTarvikBlocks(sampleImage()), "+0,\"ok\"");
        EXPECT_EQ(unit.ask(c.end), "+0,\"ok\"");
        EXPECT_EQ(unit.ask(c.revisionQuery), "A.02.00");
        EXPECT_EQ(unit.ask("diag:upd:priority? 0"), c.priority);
        // Before the reboot the identity keeps the old revision in both cases.
        EXPECT_EQ(unit.ask("*idn?"), "Vantrel Technologies,VX2040,SIM0001,A.01.00");
        EXPECT_EQ(unit.run(":diag:upd:reb").after, Outcome::After::reboot);
        unit.pass(1.0);
        EXPECT_EQ(unit.ask("*idn?"), c.idnAfterReboot);
    }
}

TEST(Instrument, TarvikImageOfWholeBlocksEndsWithAnEmptyBlock) {
    const std::string& text = sampleImage();
    // Searches upward from 2000 for a block size that divides the image evenly, so the last data
    // block is full and an empty block must mark the end.
    std::size_t size = 2000;
    while (text.size() % size != 0) ++size;
    // The size must stay within 4096, since a block of 4097 bytes is refused.
    ASSERT_LE(size, 4096u);
    SimUnit unit(tarvik());
    EXPECT_EQ(unit.ask(tarvikStart()), "+0,\"ok\"");
    const auto blocks = testing::fixedBlocks(text, size);
    EXPECT_TRUE(blocks.back().empty());
    EXPECT_EQ(unit.sendTarvikBlocks(text, size), "+0,\"ok\"");
    EXPECT_EQ(unit.ask(":diag:upd:end? 1,0"), "+0,\"ok\"");
}

// Block messages that a strict unit refuses, each after the blocks before it were accepted.
struct BadBlock {
    const char* name;
    // Builds the messages for one family; every message but the last must be accepted, and the
    // last must be refused.
    std::vector<std::string> (*messages)(bool durnel);
    // The expected durnel code; tarvik replies are only checked for being quoted, short and not
    // "ok".
    const char* durnelReply;
};

// Wraps data in a block message of either family; count is the durnel block total, which tarvik
// blocks do not carry.
std::string block(bool isDurnel, int number, const std::string& data, int count = 5) {
    return isDurnel ? testing::durnelBlock(number, count, data)
                    : testing::tarvikBlock(number, data);
}

// Returns the first lines of the sample image with their newlines, so a block always ends on a
// whole record.
std::string firstLines(std::size_t lines) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < lines; ++i) at = sampleImage().find('\n', at) + 1;
    return sampleImage().substr(0, at);
}

const BadBlock badBlocks[] = {
    {"out of sequence", [](bool d) { return std::vector{block(d, 2, firstLines(3))}; }, "+4"},
    {"number repeated",
     [](bool d) {
         return std::vector{block(d, 1, firstLines(2)), block(d, 1, firstLines(2))};
     },
     "+4"},
    {"declared count larger than the data",
     [](bool d) {
         std::string m = block(d, 1, firstLines(2));
         // Replacing the four characters from '#' with "#3999" declares 999 data bytes where only
         // two lines follow; this relies on the two-line header being four characters long.
         return std::vector{m.replace(m.find("#"), 4, "#3999")};
     },
     "+6"},
    {"declared count smaller than the data",
     [](bool d) {
         const std::string data = firstLines(2);
         std::string m = block(d, 1, data);
         // The header for the real size is found in the message and replaced with one that
         // declares ten bytes fewer.
         const std::string header = testing::blockHeader(data.size());
         return std::vector{
             m.replace(m.find(header), header.size(), testing::blockHeader(data.size() - 10))};
     },
     "+6"},
    {"block larger than the block size",
     [](bool d) { return std::vector{block(d, 1, sampleImage().substr(0, 4097))}; }, "+6"},
    {"record checksum wrong",
     [](bool d) {
         std::string data = firstLines(3);
         // Changing one digit near the end of the third record makes its checksum disagree while
         // the text still looks like records.
         data[data.size() - 5] = data[data.size() - 5] == '0' ? '1' : '0';
         return std::vector{block(d, 1, data)};
     },
     "+7"},
    {"text that is no S-record", [](bool d) { return std::vector{block(d, 1, "hello\n")}; }, "+7"},
    {"record after the end record",
     [](bool d) {
         // The type '7' record ends the image, so a record sent in a later block is refused.
         return std::vector{block(d, 1, testing::record('7', {0, 0x10, 0, 0})),
                            block(d, 2, firstLines(1))};
     },
     "+7"},
};

TEST(Instrument, StrictBlockChecksRefuseAndRecordAnError) {
    for (const BadBlock& bad : badBlocks) {
        for (const bool isDurnel : {true, false}) {
            SimUnit unit(isDurnel ? durnel() : tarvik());
            // Both families answer a successful start with text containing '0', so one check fits
            // either reply format.
            ASSERT_NE(unit.ask(isDurnel ? durnelStart() : tarvikStart()).find('0'),
                      std::string::npos);
            const auto messages = bad.messages(isDurnel);
            for (std::size_t i = 0; i + 1 < messages.size(); ++i) {
                EXPECT_NE(unit.ask(messages[i]), "<none>") << bad.name;
            }
            const std::string reply = unit.ask(messages.back());
            if (isDurnel) {
                EXPECT_EQ(reply, bad.durnelReply) << bad.name;
            } else {
                EXPECT_EQ(reply.front(), '"') << bad.name << ": " << reply;
                EXPECT_EQ(reply.find("ok"), std::string::npos) << bad.name << ": " << reply;
                // The reply plus one more byte must fit in 100, so refusal texts stay below 100
                // characters.
                EXPECT_LE(reply.size() + 1, 100u) << bad.name << ": " << reply;
            }
            // Every refusal also queues a -200 execution error, with the reason following the
            // semicolon.
            EXPECT_EQ(unit.ask("syst:err?").substr(0, 22), "-200,\"Execution error;") << bad.name;
        }
    }
}

TEST(Instrument, DurnelBlockCountMustStayTheSame) {
    SimUnit unit(durnel());
    unit.ask(durnelStart());
    EXPECT_EQ(unit.ask(testing::durnelBlock(1, 5, firstLines(2))), "+0");
    // The first block declared 5 blocks in all, so a second block claiming 6 is refused with +5.
    EXPECT_EQ(unit.ask(testing::durnelBlock(2, 6, sampleImage().substr(firstLines(2).size(), 79))),
              "+5");
}

TEST(Instrument, StartAndEndRefusals) {
    struct Case {
        SimConfig config;
        std::vector<std::string> before;
        std::string message;
        std::string reply;
    };
    const std::string image = sampleImage();
    // Durnel refusals answer a numeric code and tarvik refusals a quoted reason. An end before any
    // start is refused in both families, and an end after one block of a 5-block update is refused
    // with +11.
    const Case cases[] = {
        {durnel(), {}, durnelStart(66, "vx9999"), "+2"},
        {durnel(), {}, durnelStart(65), "+3"},
        {durnel(), {}, ":diag:upd:end? +0", "+9"},
        {durnel(),
         {durnelStart(), testing::durnelBlock(1, 5, firstLines(4))},
         ":diag:upd:end? +0",
         "+11"},
        {tarvik(), {}, tarvikStart(8192, "VX9999"), "\"Model VX9999 is not this unit\""},
        {tarvik(),
         {},
         ":diag:upd:start? \"\",\"VX2040\",\"\",#q1,8192",
         "\"Bad image address #q1\""},
        {tarvik(), {}, ":diag:upd:end? 1,0", "\"No update in progress\""},
        {tarvik(), {tarvikStart()}, ":diag:upd:end? 3,0", "\"Bad end arguments\""},
    };
    for (const Case& c : cases) {
        SimUnit unit(c.config);
        for (const auto& message : c.before) unit.ask(message);
        EXPECT_EQ(unit.ask(c.message), c.reply) << c.message;
    }
}

TEST(Instrument, EndChecksTheWholeImage) {
    {
        SimUnit unit(durnel());
        unit.ask(durnelStart());
        // Every block is sent, so only the checksum argument of the end can cause the refusal.
        unit.sendDurnelBlocks(sampleImage());
        EXPECT_EQ(unit.ask(":diag:upd:end? +1"), "+10");  // not the checksum the unit reported
    }
    {
        SimUnit unit(tarvik());
        unit.ask(tarvikStart(8000));  // the image holds 8192 data bytes
        unit.sendTarvikBlocks(sampleImage());
        // The end compares the data byte count declared at the start with what the blocks actually
        // held.
        EXPECT_EQ(unit.ask(":diag:upd:end? 1,0"),
                  "\"Image holds 8192 data bytes, the start declared 8000\"");
    }
    {
        SimUnit unit(tarvik());
        unit.ask(tarvikStart());
        unit.ask(testing::tarvikBlock(1, sampleImage().substr(0, 4096)));
        // End arguments 2,1 abandon the update: the update state becomes null and slot 1 keeps its
        // old revision.
        EXPECT_EQ(unit.ask(":diag:upd:end? 2,1"), "+0,\"ok\"");  // abort
        EXPECT_TRUE(unit.instrument.state()["update"].is_null());
        EXPECT_EQ(unit.ask("diag:upd:rev? 1"), "A.01.00");
    }
}

TEST(Instrument, FaultsDriveEveryFailurePath) {
    // Copies the config and lets a plain function set its faults, so each block builds units with
    // just the faults it names.
    auto withFault = [](SimConfig config, void (*set)(Faults&)) {
        set(config.faults);
        return config;
    };
    {
        SimUnit unit(withFault(durnel(), [](Faults& f) { f.refuseStart = true; }));
        EXPECT_EQ(unit.ask(durnelStart()), "+1");
        SimUnit t(withFault(tarvik(), [](Faults& f) { f.refuseStart = true; }));
        EXPECT_EQ(t.ask(tarvikStart()), "\"Update start refused\"");
    }
    {
        // refuseBlock = 2 makes the second block fail, and the send helper returns that block's
        // refusal.
        SimUnit unit(withFault(durnel(), [](Faults& f) { f.refuseBlock = 2; }));
        unit.ask(durnelStart());
        EXPECT_EQ(unit.sendDurnelBlocks(sampleImage()), "+1");
        SimUnit t(withFault(tarvik(), [](Faults& f) { f.refuseBlock = 2; }));
        t.ask(tarvikStart());
        EXPECT_EQ(t.sendTarvikBlocks(sampleImage()), "\"Block 2 refused by the unit\"");
    }
    {
        SimUnit unit(withFault(tarvik(), [](Faults& f) { f.dropAtBlock = 2; }));
        unit.ask(tarvikStart());
        // The first block still succeeds; at block 2 the fault ends the connection with no reply
        // and discards the update.
        EXPECT_EQ(unit.ask(testing::tarvikBlock(1, sampleImage().substr(0, 4096))), "+0,\"ok\"");
        const Outcome drop = unit.run(testing::tarvikBlock(2, sampleImage().substr(4096, 4096)));
        EXPECT_FALSE(drop.reply);
        EXPECT_EQ(drop.after, Outcome::After::dropConnection);
        EXPECT_TRUE(unit.instrument.state()["update"].is_null());
    }
    {
        SimUnit unit(withFault(durnel(), [](Faults& f) { f.silentAtBlock = 1; }));
        unit.ask(durnelStart());
        // From block 1 on, the unit answers nothing and stays hung until a power cycle brings it
        // back.
        EXPECT_FALSE(unit.run(testing::durnelBlock(1, 5, firstLines(3))).reply);
        EXPECT_FALSE(unit.run("*idn?").reply);
        EXPECT_EQ(unit.mode(), "hung");
        unit.instrument.powerCycle();
        unit.pass(1);
        EXPECT_NE(unit.ask("*idn?"), "<none>");
    }
    {
        SimUnit unit(withFault(durnel(), [](Faults& f) { f.badChecksum = true; }));
        unit.ask(durnelStart());
        unit.sendDurnelBlocks(sampleImage());
        // The durnel code +10 is the same one a wrong end checksum gives.
        EXPECT_EQ(unit.durnelEnd(), "+10");
        SimUnit t(withFault(tarvik(), [](Faults& f) { f.badChecksum = true; }));
        t.ask(tarvikStart());
        t.sendTarvikBlocks(sampleImage());
        EXPECT_EQ(t.ask(":diag:upd:end? 1,0"), "\"Image checksum mismatch\"");
    }
    {
        SimUnit unit(withFault(durnel(), [](Faults& f) { f.noLoader = true; }));
        unit.run(":diag:upd:reb");
        unit.pass(1);
        // Without a loader, the loader reboot comes back with the normal identity.
        EXPECT_EQ(unit.ask("*idn?").find("loader_"), std::string::npos);
    }
    {
        SimUnit unit(withFault(tarvik(), [](Faults& f) {
            f.wrongRevision = true;
            f.wrongPriority = true;
        }));
        unit.ask(tarvikStart());
        unit.sendTarvikBlocks(sampleImage());
        // The end is accepted, yet the revision and priority read back differ from what the image
        // and end arguments asked for.
        EXPECT_EQ(unit.ask(":diag:upd:end? 1,0"), "+0,\"ok\"");
        EXPECT_EQ(unit.ask("diag:upd:rev? 0"), "X.00.00");
        EXPECT_EQ(unit.ask("diag:upd:priority? 0"), "+2");
    }
    {
        SimUnit unit(withFault(durnel(), [](Faults& f) { f.noReturn = true; }));
        unit.run(":diag:upd:reb");
        // Even an hour of simulated time does not bring a noReturn unit back; only a power cycle
        // does.
        unit.pass(3600);
        EXPECT_FALSE(unit.instrument.acceptsConnections());
        EXPECT_EQ(unit.mode(), "gone");
        unit.instrument.powerCycle();
        unit.pass(1);
        EXPECT_TRUE(unit.instrument.acceptsConnections());
    }
    {
        SimUnit unit(withFault(durnel(), [](Faults& f) { f.slowReboot = 5.0; }));
        unit.run(":diag:reboot");
        // slowReboot stretches the reboot to 5 seconds: the unit is still down at 4.9 and back at
        // 5.1.
        unit.pass(4.9);
        EXPECT_FALSE(unit.instrument.acceptsConnections());
        unit.pass(0.2);
        EXPECT_TRUE(unit.instrument.acceptsConnections());
    }
}

TEST(Instrument, NewRevisionOptionOverridesTheS0Record) {
    SimConfig config = tarvik();
    // newRevision replaces the revision that the image's S0 record would set.
    config.newRevision = "C.03.00";
    SimUnit unit(config);
    unit.ask(tarvikStart());
    unit.sendTarvikBlocks(sampleImage());
    unit.ask(":diag:upd:end? 1,0");
    EXPECT_EQ(unit.ask("diag:upd:rev? 0"), "C.03.00");
}

}  // namespace
}  // namespace kestrova::sim
