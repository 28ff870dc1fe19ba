/*
 * Runs the update engine end to end against a separate kestrova-sim process over loopback. The
 * real VISA library is loaded through a counting loader, so each update can show that the library
 * was unloaded. Each test calls update(), which starts a simulator, reads and validates a sample's
 * header, runs runUpdate and checks the state left behind. Tests then judge the outcome text, the
 * message boxes shown and the commands in the simulator's log. A parameterized suite drives the
 * simulator's --fault options, and each case must fail with an exact text or a text matching a
 * pattern.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>

#include "CountingModuleLoader.h"
#include "firmware/FirmwareHeaderReader.h"
#include "firmware/FirmwareValidation.h"
#include "io/VisaLibrary.h"
#include "platform/ChildProcess.h"
#include "platform/Clock.h"
#include "support/ScriptedPlatform.h"
#include "support/SimulatorProcess.h"
#include "update/Update.h"

namespace kestrova::testing {
namespace {

using platform::Answer;

// A sample's path, or the path itself when it names a file elsewhere.
std::string samplePath(const std::string& name) {
    // A path with a root directory, such as the generated image in the test's folder, is used as
    // it is; durnel-update.xs becomes KESTROVA_SAMPLES/durnel-update.xs.
    return std::filesystem::path(name).has_root_directory()
               ? name
               : std::string(KESTROVA_SAMPLES) + "/" + name;
}

// A fixture file of the update unit tests, named after the fault it shows.
std::string fixturePath(const std::string& name) {
    // update() passes this path on to samplePath, which leaves it unchanged when the fixtures
    // directory is absolute.
    return std::string(KESTROVA_UPDATE_FIXTURES) + "/" + name;
}

// The engine, the real VISA library loaded by the system's loader, loopback, and
// kestrova-sim as its own process. Waits are real; message boxes are answered from a script.
class UpdateEndToEnd : public ::testing::Test {
  protected:
    // logPath can be built from folder here because folder is declared before it and so is
    // constructed first. setModuleLoader sends the I/O library's loads through the counting
    // loader, so loader.live can be checked.
    UpdateEndToEnd() : logPath((folder / "log").string()) { io::setModuleLoader(&loader); }

    // Starts from the scripted fakes but puts in the real steady clock and the counting loader, so
    // waits take real time and module loads are counted.
    platform::Platform host() {
        platform::Platform p = fakes.platform();
        p.clock = &clock;
        p.moduleLoader = &loader;
        return p;
    }

    // Runs one update of a sample against a fresh simulator; the outcome lands in result.
    bool update(const std::string& sample, std::vector<std::string> simArguments,
                const std::vector<Answer>& answers = {}) {
        // simArguments is taken by value, so appending the HiSLIP and log options leaves the
        // caller's vector as it was.
        simArguments.insert(simArguments.end(), {"--hislip", "0", "--log", logPath});
        SimulatorProcess sim(KESTROVA_SIM, simArguments);
        EXPECT_TRUE(sim.ready()) << "kestrova-sim did not start";
        // The EXPECT records the failure; returning false stops this update before it runs against
        // a simulator that is not there.
        if (!sim.ready()) return false;
        // Answers are queued before the job starts, in the order the engine's message boxes will
        // take them.
        for (const Answer answer : answers) fakes.messageBoxes.script(answer);

        UpdateJob job(host());
        job.filePath = samplePath(sample);
        TextReader file;
        EXPECT_TRUE(file.open(job.filePath));
        std::vector<std::string> models;
        EXPECT_TRUE(readFirmwareHeader(file, job.filePath, job.header, models, fakes.messageBoxes));
        EXPECT_TRUE(validateFirmwareHeader(job.header, models.size(), fakes.messageBoxes));
        // Boxes from header reading are dropped, so boxTexts() shows only what runUpdate showed.
        fakes.messageBoxes.shown.clear();

        // The simulator object lives until this method returns, so it outlasts the whole update.
        const bool succeeded = runUpdate(job, "TCPIP0", sim.lanAddress(), result);
        // These checks hold for every update, failed ones too: both unit handles closed, no module
        // left loaded, and the wait cursor off.
        EXPECT_EQ(job.durnelUnit.handle, 0u);
        EXPECT_EQ(job.tarvikUnit.handle, 0u);
        EXPECT_EQ(loader.live, 0) << "the I/O library is still loaded";
        EXPECT_FALSE(fakes.waitCursor.on);
        return succeeded;
    }

    std::vector<std::string> boxTexts() const {
        std::vector<std::string> texts;
        for (const auto& box : fakes.messageBoxes.shown) texts.push_back(box.request.text);
        return texts;
    }

    // A plain substring search over the simulator's log file.
    bool logged(const std::string& command) const {
        return fileText(logPath).find(command) != std::string::npos;
    }

    ScriptedPlatform fakes;
    platform::SteadyClock clock;
    CountingModuleLoader loader;
    TemporaryFolder folder{"kestrova-update"};
    std::string logPath;
    std::string result;
};

// An instrument image needs the loader: the log must show the reboot into it and start code 66,
// and the only box asks for a power cycle.
TEST_F(UpdateEndToEnd, DurnelInstrumentImageRebootsIntoTheLoaderAndAsksForPowerCycle) {
    EXPECT_TRUE(update("durnel-instrument.xs", {"--family", "durnel"}));
    EXPECT_EQ(result, texts::kSuccess);
    EXPECT_TRUE(logged(":diag:upd:reb"));
    EXPECT_TRUE(logged(":diag:upd:start? 66"));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{texts::kCyclePowerBox});
}

TEST_F(UpdateEndToEnd, DurnelUpdateImageEndsWithReboot) {
    EXPECT_TRUE(update("durnel-update.xs", {"--family", "durnel"}));
    EXPECT_EQ(result, texts::kSuccess);
    EXPECT_TRUE(logged(":diag:reboot"));
    EXPECT_FALSE(logged(":diag:upd:reb"));
    EXPECT_TRUE(boxTexts().empty());
}

TEST_F(UpdateEndToEnd, DurnelRamBasedNeverEntersTheLoaderNorReboots) {
    // The sample is an instrument image (start code 66); an update image starts with 177.
    EXPECT_TRUE(update("durnel-rambased.xs", {"--family", "durnel"}));
    EXPECT_EQ(result, texts::kSuccess);
    EXPECT_TRUE(logged(":diag:upd:start? 66"));
    EXPECT_FALSE(logged(":diag:upd:reb"));
    EXPECT_FALSE(logged(":diag:reboot"));
    EXPECT_TRUE(boxTexts().empty());

    // The update image is generated into the test's own folder; its absolute path makes samplePath
    // keep it as it is.
    const std::string updateImage = (folder / "update.xs").string();
    ASSERT_EQ(runProgram(KESTROVA_XSGEN,
                         {"--method", "durnelRamBased", "--imagetype", "updateimage", "--output",
                          updateImage},
                         std::chrono::seconds(60))
                  .status,
              0);
    EXPECT_TRUE(update(updateImage, {"--family", "durnel"}));
    EXPECT_EQ(result, texts::kSuccess);
    EXPECT_TRUE(logged(":diag:upd:start? 177"));
    EXPECT_FALSE(logged(":diag:upd:reb"));
    EXPECT_FALSE(logged(":diag:reboot"));
}

// The scripted Yes answers the reboot question, which is the only box shown; that answer leads to
// the :diag:upd:reb command.
TEST_F(UpdateEndToEnd, TarvikRebootsOnYesOnly) {
    EXPECT_TRUE(update("tarvik-instrument.xs", {}, {Answer::Yes}));
    EXPECT_EQ(result, texts::kSuccess);
    EXPECT_TRUE(logged(":diag:upd:reb"));
    EXPECT_EQ(boxTexts(), std::vector<std::string>{texts::kRebootQuestion});
}

// With No scripted, no reboot into the loader may be logged.
TEST_F(UpdateEndToEnd, TarvikUpdateImageWithoutReboot) {
    EXPECT_TRUE(update("tarvik-update.xs", {}, {Answer::No}));
    EXPECT_EQ(result, texts::kSuccess);
    EXPECT_FALSE(logged(":diag:upd:reb"));
}

// Header lines longer than the block size in use are skipped whole, as the header reader
// counted them: block 1 starts with the image for both families.
TEST_F(UpdateEndToEnd, HeaderLinesLongerThanTheBlockSizeAreNotSent) {
    EXPECT_TRUE(update(fixturePath("tarvik-block64-long-description.xs"), {}, {Answer::No}));
    EXPECT_EQ(result, texts::kSuccess);
    EXPECT_TRUE(update(fixturePath("durnel-block64-long-header-line.xs"),
                       {"--family", "durnel", "--block-size", "64"}));
    EXPECT_EQ(result, texts::kSuccess);
}

// The last record has no line feed and is longer than the unit's block size: refused with
// the buffer message before any block goes out.
TEST_F(UpdateEndToEnd, DurnelLastLineWithoutLineFeedIsMeasuredBeforeSending) {
    // update() is expected to return false here: the record is refused before sending, so no block
    // query reaches the simulator's log.
    EXPECT_FALSE(update(fixturePath("durnel-last-line-without-lf.xs"),
                        {"--family", "durnel", "--block-size", "256"}));
    EXPECT_EQ(result, texts::kSendFailed);
    EXPECT_EQ(boxTexts(), std::vector<std::string>{texts::kBufferTooSmall});
    EXPECT_FALSE(logged(":diag:update:block?"));
}

// A model in which removing "loader_" brings another "loader_" together is judged by the
// check as the model that remains when none is left.
TEST_F(UpdateEndToEnd, TarvikModelWithNestedLoaderMarkIsJudgedWithoutAny) {
    // Removing "loader_" from loaloader_der_vx2040 leaves loader_vx2040; removing it again leaves
    // vx2040, the model that is judged.
    EXPECT_TRUE(update("tarvik-instrument.xs", {"--model", "loaloader_der_vx2040"}, {Answer::No}));
    EXPECT_EQ(result, texts::kSuccess);
}

// When exact is empty, pattern is used instead.
struct FaultCase {
    const char* name;
    const char* sample;
    std::vector<std::string> simArguments;
    // The exact outcome, or a pattern it must match when the text is the unit's or VISA's own.
    std::string exact;
    std::string pattern;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const FaultCase& c, std::ostream* out) {
    *out << c.name;
}

// The address part may be anything; the second line needs two spaces after the colon and at least
// one character of the library's text.
const std::string kNoInstrument =
    "No upgradeable instrument found\\. Interface TCPIP0, Address .*, VISA I/O library\\.\n"
    "I/O library error:  .+";
// A signed integer on the first line, then the library's text; in std::regex's ECMAScript grammar,
// .+ does not cross a line feed, so that text is one line.
const std::string kStepError = "-?[0-9]+\nI/O library error:\n.+";
// One line of at least one character with no double quote, for texts the unit words itself.
const std::string kUnitsOwnWords = "[^\"\n]+";

// Every case gets a fresh fixture, so loader counts, scripted boxes and the log folder start anew.
class UpdateFaults : public UpdateEndToEnd, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(UpdateFaults, EndsWithItsOutcomeText) {
    const FaultCase& c = GetParam();
    // Every fault case must make the update fail; regex_match must cover the whole result, not
    // part of it.
    EXPECT_FALSE(update(c.sample, c.simArguments));
    if (!c.exact.empty()) {
        EXPECT_EQ(result, c.exact);
    } else {
        EXPECT_TRUE(std::regex_match(result, std::regex(c.pattern))) << result;
    }
}

const std::vector<std::string> kDurnel = {"--family", "durnel"};

std::vector<std::string> durnelWith(const std::string& fault) {
    return {"--family", "durnel", "--fault", fault};
}

// The lambda names each case, so listings show e.g.
// Simulator/UpdateFaults.EndsWithItsOutcomeText/durnel_other_maker.
INSTANTIATE_TEST_SUITE_P(
    Simulator, UpdateFaults,
    ::testing::Values(FaultCase{"durnel_other_maker", "durnel-instrument.xs",
                                durnelWith("other-maker"), "", kNoInstrument},
                      FaultCase{"tarvik_other_maker",
                                "tarvik-instrument.xs",
                                {"--fault", "other-maker"},
                                "",
                                kNoInstrument},
                      FaultCase{"durnel_refuse_start", "durnel-instrument.xs",
                                durnelWith("refuse-start"), texts::kStartFailed, ""},
                      FaultCase{"tarvik_refuse_start",
                                "tarvik-instrument.xs",
                                {"--fault", "refuse-start"},
                                "",
                                kUnitsOwnWords},
                      FaultCase{"durnel_refuse_block", "durnel-instrument.xs",
                                durnelWith("refuse-block=3"), texts::kSendFailed, ""},
                      FaultCase{"tarvik_refuse_block",
                                "tarvik-instrument.xs",
                                {"--fault", "refuse-block=3"},
                                "",
                                kUnitsOwnWords},
                      FaultCase{"durnel_drop_at_block", "durnel-update.xs",
                                durnelWith("drop-at-block=2"), texts::kSendFailed, ""},
                      FaultCase{"tarvik_drop_at_block",
                                "tarvik-update.xs",
                                {"--fault", "drop-at-block=2"},
                                "",
                                kStepError},
                      FaultCase{"durnel_silent_at_block", "durnel-update.xs",
                                durnelWith("silent-at-block=2"), texts::kSendFailed, ""},
                      FaultCase{"tarvik_silent_at_block",
                                "tarvik-update.xs",
                                {"--fault", "silent-at-block=2"},
                                "",
                                kStepError},
                      FaultCase{"durnel_bad_checksum", "durnel-update.xs",
                                durnelWith("bad-checksum"), texts::kFailedCyclePower, ""},
                      FaultCase{"durnel_no_loader", "durnel-instrument.xs", durnelWith("no-loader"),
                                texts::kFailedCyclePower, ""},
                      FaultCase{"durnel_no_return", "durnel-instrument.xs", durnelWith("no-return"),
                                "", kNoInstrument},
                      FaultCase{"tarvik_wrong_revision",
                                "tarvik-instrument.xs",
                                {"--fault", "wrong-revision"},
                                texts::kRevisionMismatch,
                                ""},
                      FaultCase{"tarvik_wrong_priority",
                                "tarvik-instrument.xs",
                                {"--fault", "wrong-priority"},
                                texts::kBootOrderWrong,
                                ""}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

// Two updates in one fixture: a long error queue on the tarvik unit, then a durnel unit given the
// slow-reboot=3 fault; both must still succeed.
TEST_F(UpdateEndToEnd, LongErrorQueueAndSlowRebootStillSucceed) {
    EXPECT_TRUE(update("tarvik-instrument.xs", {"--fault", "error-queue=80"}, {Answer::No}));
    EXPECT_EQ(result, texts::kSuccess);
    fakes.messageBoxes.shown.clear();
    EXPECT_TRUE(update("durnel-instrument.xs", durnelWith("slow-reboot=3")));
    EXPECT_EQ(result, texts::kSuccess);
}

}  // namespace
}  // namespace kestrova::testing
