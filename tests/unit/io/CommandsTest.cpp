/*
 * Checks the command text each instrument family sends and how each turns replies into status
 * codes, refusal texts and numbers, against a scripted fake VISA library. The fake matches each
 * written command to scripted replies and logs every write. Tests therefore clear rules and logs
 * between cases so that one case's script and log do not leak into the next. A query with no
 * scripted reply times out, and the tests use this to show which outputs a failed call leaves
 * untouched.
 */
#include <functional>
#include <string>
#include <vector>

#include "InstrumentFixture.h"

namespace kestrova::testing {
namespace {

using Response = FakeVisa::Response;

class CommandsTest : public InstrumentTest {
  protected:
    // ASSERT in SetUp stops the test if either open fails. The models are set after open, durnel
    // in lower case and tarvik in upper case, and the expected command strings below depend on
    // those cases.
    void SetUp() override {
        load();
        ASSERT_EQ(durnel.open("GPIB0", "7", 2.0), 0);
        ASSERT_EQ(tarvik.open("GPIB0", "8", 2.0), 0);
        durnel.model = "vx2040";
        tarvik.model = "VX2040";
    }

    io::DurnelInstrument durnel{&platform};
    io::TarvikInstrument tarvik{&platform};
};

// The 300 'e' characters plus the prefix make a reply longer than 256 characters. The expected
// reply is its first 256 characters, while the number still comes from the "-113" before the
// comma.
TEST_F(CommandsTest, SystemErrorQueryReadsUpTo256Characters) {
    const std::string text = "-113,\"" + std::string(300, 'e') + "\"";
    visa.reply("syst:err?", text);
    std::int32_t number = 0;
    std::string reply;
    EXPECT_EQ(durnel.querySystemError(number, reply), 0);
    EXPECT_EQ(number, -113);
    EXPECT_EQ(reply, text.substr(0, 256));
}

// The replies are served in order and only the third starts with +0, so exactly three queries are
// sent.
TEST_F(CommandsTest, DrainStopsAtTheFirstZero) {
    visa.on("syst:err?",
            std::vector<Response>{Response::line("-113,\"Undefined header\""),
                                  Response::line("+5,\"x\""), Response::line("+0,\"No error\"")});
    durnel.drainErrors();
    EXPECT_EQ(visa.countCommand("syst:err?"), 3);
}

// Every reply is a nonzero error, so only the cap of 50 ends the loop.
TEST_F(CommandsTest, DrainSendsAtMostFiftyQueries) {
    visa.reply("syst:err?", "-350,\"Queue overflow\"");
    tarvik.drainErrors();
    EXPECT_EQ(visa.countCommand("syst:err?"), 50);
}

// Both a failed write and a read that times out end the drain after a single query.
TEST_F(CommandsTest, DrainStopsWhenTheQueryFails) {
    visa.on("syst:err?", Response::writeFails(io::kViErrorIo));
    durnel.drainErrors();
    EXPECT_EQ(visa.countCommand("syst:err?"), 1);
    visa.clearRules();
    visa.clearLog();
    durnel.drainErrors();  // the read times out: an empty reply
    EXPECT_EQ(visa.countCommand("syst:err?"), 1);
}

// An empty reply gives 0. "222" has no comma, so the whole text is the number. "x" before the
// comma does not parse as a number and gives 0.
TEST_F(CommandsTest, NextErrorNumberTakesTheTextBeforeTheFirstComma) {
    const std::pair<const char*, std::int32_t> cases[] = {
        {"+0,\"No error\"", 0},
        {"-113,\"Undefined header\"", -113},
        {"", 0},
        {"222", 222},
        {"x,5", 0},
    };
    for (const auto& [reply, number] : cases) {
        SCOPED_TRACE(reply);
        visa.clearRules();
        visa.reply("syst:err?", reply);
        EXPECT_EQ(durnel.nextErrorNumber(), number);
    }
}

// The durnel start never sends "loader_", and the model keeps its letter case as held.
TEST_F(CommandsTest, DurnelStartCommandAndReply) {
    // The "loader_" prefix is dropped, so both models produce the same command.
    const std::pair<const char*, std::string> models[] = {
        {"vx2040", ":diag:upd:start? 66, \"vx2040\",\"0\",0,0"},
        {"loader_vx2040", ":diag:upd:start? 66, \"vx2040\",\"0\",0,0"},
    };
    visa.reply(":diag:upd:start?", "0");
    for (const auto& [model, command] : models) {
        durnel.model = model;
        visa.clearLog();
        // The refusal is preset to -5 so that each case shows it is overwritten.
        std::int32_t refused = -5;
        EXPECT_EQ(durnel.startUpdate("66", refused), 0);
        EXPECT_EQ(visa.commands(), std::vector<std::string>{command});
    }
    visa.clearLog();
    // An empty or non-numeric reply counts as 0. The call itself returns 0 in every case, because
    // the reply's number goes to the refusal and not to the result.
    const std::pair<const char*, std::int32_t> replies[] = {
        {"", 0}, {"0", 0}, {"3", 3}, {"busy", 0}};
    for (const auto& [reply, status] : replies) {
        SCOPED_TRACE(reply);
        visa.clearRules();
        visa.reply(":diag:upd:start?", reply);
        std::int32_t refused = -5;
        EXPECT_EQ(durnel.startUpdate("177", refused), 0);
        EXPECT_EQ(refused, status);
    }
    // The log was cleared before the loop, so the first command is the "177" case. The model is
    // still "loader_vx2040" from the last loop above, yet the prefix is again absent.
    EXPECT_EQ(visa.commands().front(), ":diag:upd:start? 177, \"vx2040\",\"0\",0,0");
}

// With no reply scripted, the read times out: the timeout is returned and the refusal keeps its
// -5. A failed write returns its own error instead.
TEST_F(CommandsTest, DurnelStartPassesIoFailuresAndLeavesTheRefusalAlone) {
    std::int32_t refused = -5;
    EXPECT_EQ(durnel.startUpdate("66", refused), io::kViErrorTimeout);
    EXPECT_EQ(refused, -5);
    visa.on(":diag:upd:start?", Response::writeFails(io::kViErrorIo));
    EXPECT_EQ(durnel.startUpdate("66", refused), io::kViErrorIo);
}

// The checksum, with its spaces, quotes and symbols, follows one space after the command with no
// trimming.
TEST_F(CommandsTest, DurnelEndAppendsTheChecksumUnchanged) {
    const std::string checksum = " #H 1A,\"2B\";*x ";
    visa.reply("diag:upd:csum?", checksum);
    visa.reply(":diag:upd:end?", "0");
    EXPECT_EQ(durnel.endUpdate(), 0);
    EXPECT_EQ(visa.commands(),
              (std::vector<std::string>{"diag:upd:csum?", ":diag:upd:end? " + checksum}));
}

// The commands field is the number of writes expected. When the checksum query is silent, the end
// command is never sent (one write) and the result is -1.
TEST_F(CommandsTest, DurnelEndResults) {
    struct Case {
        const char* name;
        Response checksum;
        Response end;
        std::int32_t result;
        int commands;
    };
    // A reply of "1" is a refusal and gives -1; an empty end reply counts as accepted. A write
    // failure or a read timeout on the end query is passed up as that error.
    const Case cases[] = {
        {"accepted", Response::line("1234"), Response::line("0"), 0, 2},
        {"empty reply accepted", Response::line("1234"), Response::line(""), 0, 2},
        {"refused", Response::line("1234"), Response::line("1"), -1, 2},
        {"checksum query failed", Response::silent(), Response::line("0"), -1, 1},
        {"end write failed", Response::line("1234"), Response::writeFails(io::kViErrorIo),
         io::kViErrorIo, 2},
        {"end read timed out", Response::line("1234"), Response::silent(), io::kViErrorTimeout, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        visa.clearRules();
        visa.clearLog();
        visa.on("diag:upd:csum?", c.checksum);
        visa.on(":diag:upd:end?", c.end);
        EXPECT_EQ(durnel.endUpdate(), c.result);
        EXPECT_EQ(static_cast<int>(visa.writes.size()), c.commands);
    }
}

// After the rules are cleared, both queries time out and leave size at 7 and checksum at "kept". A
// successful checksum keeps its quotes.
TEST_F(CommandsTest, DurnelQueries) {
    visa.reply(":diag:upd:block:size?", "4096");
    visa.reply("diag:upd:csum?", "\"#HFF\"");
    std::int32_t size = 0;
    EXPECT_EQ(durnel.queryBlockSize(size), 0);
    EXPECT_EQ(size, 4096);
    std::string checksum;
    EXPECT_EQ(durnel.queryChecksum(checksum), 0);
    EXPECT_EQ(checksum, "\"#HFF\"");
    visa.clearRules();
    size = 7;
    checksum = "kept";
    EXPECT_EQ(durnel.queryBlockSize(size), io::kViErrorTimeout);
    EXPECT_EQ(durnel.queryChecksum(checksum), io::kViErrorTimeout);
    EXPECT_EQ(size, 7);
    EXPECT_EQ(checksum, "kept");
}

// The reboot is sent only for an instrument image when the model is not already a loader. The
// check ignores case, so "LOADER_VX2040" sends nothing. Every call returns 0.
TEST_F(CommandsTest, DurnelLoaderRequestAndReboots) {
    struct Case {
        bool instrumentImage;
        const char* model;
        bool sends;
    };
    const Case cases[] = {{false, "vx2040", false},
                          {false, "loader_vx2040", false},
                          {true, "VX2040", true},
                          {true, "loader_vx2040", false},
                          {true, "LOADER_VX2040", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        visa.clearLog();
        durnel.model = c.model;
        EXPECT_EQ(durnel.requestLoader(c.instrumentImage), 0);
        EXPECT_EQ(visa.commands(),
                  c.sends ? std::vector<std::string>{":diag:upd:reb"} : std::vector<std::string>{});
    }
    // requestLoader lower-cases the model it is given, which is why the last case leaves
    // "loader_vx2040" behind.
    EXPECT_EQ(durnel.model, "loader_vx2040");  // lower-cased in place
    visa.clearLog();
    EXPECT_EQ(durnel.sendReboot(), 0);
    EXPECT_EQ(tarvik.sendUpdateReboot(), 0);
    EXPECT_EQ(visa.commands(), (std::vector<std::string>{":diag:reboot", ":diag:upd:reb"}));
    visa.on(":diag:reboot", Response::writeFails(io::kViErrorIo));
    EXPECT_EQ(durnel.sendReboot(), io::kViErrorIo);
}

// Unlike requestLoader, these tests compare case as held. "loader" alone counts as in the loader,
// while "Loader_vx2040" does not.
TEST_F(CommandsTest, DurnelLoaderTestsAreCaseSensitive) {
    const std::pair<const char*, bool> cases[] = {
        {"loader_vx2040", true}, {"loader", true}, {"Loader_vx2040", false}, {"vx2040", false}};
    for (const auto& [model, inLoader] : cases) {
        durnel.model = model;
        EXPECT_EQ(durnel.inLoader(), inLoader) << model;
        EXPECT_EQ(durnel.notInLoader(), !inLoader) << model;
    }
}

// The start address follows "#h" and the size is sent unchanged. The model goes out as held, in
// upper case. A reply containing "ok" empties the refusal.
TEST_F(CommandsTest, TarvikStartCommand) {
    visa.reply(":diag:upd:start?", "0,\"ok\"");
    std::string refusal = "old";
    EXPECT_EQ(tarvik.startUpdate("00100000", "524288", refusal), 0);
    EXPECT_EQ(refusal, "");
    EXPECT_EQ(visa.commands(),
              std::vector<std::string>{":diag:upd:start? \"\",\"VX2040\",\"\",#h00100000,524288"});
}

// status is the expected return value, and refusal is the expected refusal text afterwards.
struct RefusalCase {
    const char* name;
    Response reply;
    std::int32_t status;
    const char* refusal;
};

// Lower-case "ok" anywhere in the reply, such as inside "token", or an empty reply means
// acceptance. Any other reply becomes the refusal with its quotes removed, e.g. "1,\"OK\"" gives
// "1,OK". A failed read returns its error with an empty refusal, even when part of a text arrived.
const RefusalCase kRefusalCases[] = {
    {"ok in quotes after a number", Response::line("0,\"ok\""), 0, ""},
    {"ok anywhere", Response::line("token"), 0, ""},
    {"empty reply", Response::line(""), 0, ""},
    {"quoted message", Response::line("\"Image too large\""), 0, "Image too large"},
    {"upper-case OK is no ok", Response::line("1,\"OK\""), 0, "1,OK"},
    {"read timed out", Response::silent(), io::kViErrorTimeout, ""},
    {"read failed after part of a refusal", Response::readFails(io::kViErrorIo, "\"Bad"),
     io::kViErrorIo, ""},
};

// startUpdate empties the refusal before writing, so even a failed write leaves it empty.
TEST_F(CommandsTest, TarvikStartRefusals) {
    for (const RefusalCase& c : kRefusalCases) {
        SCOPED_TRACE(c.name);
        visa.clearRules();
        visa.on(":diag:upd:start?", c.reply);
        std::string refusal = "old";
        EXPECT_EQ(tarvik.startUpdate("0", "1", refusal), c.status);
        EXPECT_EQ(refusal, c.refusal);
    }
    visa.clearRules();
    visa.on(":diag:upd:start?", Response::writeFails(io::kViErrorIo));
    std::string refusal = "old";
    EXPECT_EQ(tarvik.startUpdate("0", "1", refusal), io::kViErrorIo);
    EXPECT_EQ(refusal, "");  // emptied before anything is sent
}

// endUpdate reads replies the same way but leaves the refusal as it was on an accepting non-empty
// reply and on a failed write. okWithSuccess picks exactly the cases where "old" should survive.
TEST_F(CommandsTest, TarvikEndRefusals) {
    for (const RefusalCase& c : kRefusalCases) {
        SCOPED_TRACE(c.name);
        visa.clearRules();
        visa.on(":diag:upd:end?", c.reply);
        std::string refusal = "old";
        EXPECT_EQ(tarvik.endUpdate("updateimage", false, refusal), c.status);
        const bool okWithSuccess =
            c.status == 0 && std::string(c.refusal).empty() && std::string(c.name) != "empty reply";
        EXPECT_EQ(refusal, okWithSuccess ? "old" : c.refusal);
    }
    visa.clearRules();
    visa.on(":diag:upd:end?", Response::writeFails(io::kViErrorIo));
    std::string refusal = "old";
    EXPECT_EQ(tarvik.endUpdate("updateimage", false, refusal), io::kViErrorIo);
    EXPECT_EQ(refusal, "old");
}

// An image type equal to "instrumentimage" in any case gives 1; any other type, including an empty
// one, gives 2. The abort flag gives the second number, 1 or 0.
TEST_F(CommandsTest, TarvikEndCommandText) {
    const std::tuple<const char*, bool, const char*> cases[] = {
        {"updateimage", false, ":diag:upd:end? 2,0"},
        {"InstrumentImage", false, ":diag:upd:end? 1,0"},
        {"instrumentimage", true, ":diag:upd:end? 1,1"},
        {"", true, ":diag:upd:end? 2,1"},
    };
    visa.reply(":diag:upd:end?", "ok");
    for (const auto& [imageType, abort, command] : cases) {
        visa.clearLog();
        std::string refusal;
        EXPECT_EQ(tarvik.endUpdate(imageType, abort, refusal), 0);
        EXPECT_EQ(visa.commands(), std::vector<std::string>{command});
    }
}

// The priority argument is 1 for true and 0 for false, and its reply keeps its quotes. The
// revision query uses 0 for the instrument image and 1 otherwise, and the revision is returned
// with its quotes removed.
TEST_F(CommandsTest, TarvikPriorityAndImageRevision) {
    visa.reply("diag:upd:priority?", "\"1\"");
    visa.reply("diag:upd:rev?", "\"A.02.00\"");
    std::string reply;
    EXPECT_EQ(tarvik.queryPriority(true, reply), 0);
    EXPECT_EQ(reply, "\"1\"");
    EXPECT_EQ(tarvik.queryPriority(false, reply), 0);
    std::string revision;
    EXPECT_EQ(tarvik.queryImageRevision("INSTRUMENTIMAGE", revision), 0);
    EXPECT_EQ(revision, "A.02.00");
    EXPECT_EQ(tarvik.queryImageRevision("updateimage", revision), 0);
    EXPECT_EQ(visa.commands(),
              (std::vector<std::string>{"diag:upd:priority? 1", "diag:upd:priority? 0",
                                        "diag:upd:rev? 0", "diag:upd:rev? 1"}));
    // With the rules cleared, both queries time out and leave their outputs unchanged.
    visa.clearRules();
    reply = revision = "kept";
    EXPECT_EQ(tarvik.queryPriority(true, reply), io::kViErrorTimeout);
    EXPECT_EQ(tarvik.queryImageRevision("updateimage", revision), io::kViErrorTimeout);
    EXPECT_EQ(reply, "kept");
    EXPECT_EQ(revision, "kept");
}

}  // namespace
}  // namespace kestrova::testing
