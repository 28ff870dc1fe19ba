// kestrova-cli identify: the command's work against the fake VISA in-process, and its
// argument handling by running a copy of the program that has no VISA library beside it.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "InstrumentFixture.h"
#include "cli/IdentifyCommand.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Runs the identify command in-process against the fixture's platform, clearing the captured
// output first so each call's text stands alone.
class IdentifyCommandTest : public InstrumentTest {
  protected:
    int identify(cli::IdentifyRequest request) {
        out.str("");
        return cli::runIdentify(request, platform, out);
    }
    std::ostringstream out;
};

TEST_F(IdentifyCommandTest, PrintsTheIdentityAndReleasesEverything) {
    visa.reply("*idn?", "VANTREL,VX2040,SIM0001,A.01.00-A.01.00-A.00.01");
    visa.reply(":diag:upd:rev?", "loader_A.02.00");
    // With the Tarvik method and the update image, the revision comes from the running-revision
    // reply with "loader_" removed, and the model keeps its case.
    EXPECT_EQ(identify({"TCPIP0", "127.0.0.1", "tarvik", "updateimage", false}), 0);
    EXPECT_EQ(out.str(),
              "manufacturer: vantrel\n"
              "model:        VX2040\n"
              "revision:     A.02.00\n"
              "revision2:    \n");
    EXPECT_EQ(visa.commands(), (std::vector<std::string>{"*idn?", ":diag:upd:rev? 1"}));
    // After printing, the session is closed and the library is unloaded, leaving no live module
    // behind.
    EXPECT_TRUE(visa.openSessions().empty());
    EXPECT_EQ(visa.liveModules(), 0);
}

TEST_F(IdentifyCommandTest, DurnelMethodInAnyCaseAndJsonOutput) {
    visa.reply("*idn?", "VANTREL,VX2040,SIM0001,A.01.00-B.01.00-A.00.01");
    visa.reply("diag:upd:csum?", "0");
    // "Durnel" in mixed case still selects that method; the JSON carries the connection flag, an
    // empty message, the lower-cased fields, and the interface and address as given.
    EXPECT_EQ(identify({"GPIB0", "7", "Durnel", "", true}), 0);
    const json printed = json::parse(out.str());
    EXPECT_EQ(printed, (json{{"connected", true},
                             {"message", ""},
                             {"manufacturer", "vantrel"},
                             {"model", "vx2040"},
                             {"revision", "a.01.00"},
                             {"revision2", "b.01.00"},
                             {"interfaceName", "GPIB0"},
                             {"address", "7"}}));
}

// A failed open gives exit code 1 and a two-line message that ends with the library's description
// of the status.
TEST_F(IdentifyCommandTest, PrintsTheConnectionMessageWhenNoInstrumentAnswers) {
    visa.openStatusDefault = io::kViErrorResourceNotFound;
    visa.descriptions[io::kViErrorResourceNotFound] = "not found";
    EXPECT_EQ(identify({"GPIB0", "7", "tarvik", "", false}), 1);
    EXPECT_EQ(out.str(),
              "No upgradeable instrument found. Interface GPIB0, Address 7, VISA I/O "
              "library.\nI/O library error:  not found\n");
    EXPECT_EQ(visa.liveModules(), 0);
}

// status stays -1 unless the program exited normally.
struct CliRun {
    int status = -1;
    std::string out;
};

// Each test runs a copy of the built program, whose path comes from KESTROVA_CLI, in a fresh
// temporary directory that TearDown removes.
class IdentifyProgramTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so afterwards pattern names the directory it
        // created.
        char pattern[] = "/tmp/kestrova-identify-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // A copy with no VISA library beside it: every connection ends at the load.
        fs::copy_file(KESTROVA_CLI, dir_ / "kestrova-cli");
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The arguments are pasted unquoted into a shell line, so cases quote their own text; only
    // stdout is captured, through a file, and stderr is discarded.
    CliRun run(const std::string& arguments) {
        const fs::path output = dir_ / "out";
        const std::string command = "'" + (dir_ / "kestrova-cli").string() + "' identify " +
                                    arguments + " >'" + output.string() + "' 2>/dev/null";
        const int raw = std::system(command.c_str());
        std::ifstream in(output);
        std::ostringstream text;
        text << in.rdbuf();
        // A run ended by a signal, or one the shell could not complete normally, gives -1 instead
        // of an exit code.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, text.str()};
    }

    fs::path dir_;
};

// Every run fails at the load, yet with exit code 1 the JSON still reports the interface and
// address built from the flags. GPIB uses board 0 unless --board is given, and a leading zero is
// dropped from the address. The LAN board number is appended to TCPIP. USB always becomes USB0,
// with the given text as the address.
TEST_F(IdentifyProgramTest, FormsInterfaceAndAddressLikeTheManualPage) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"--gpib 7", "GPIB0", "7"},
        {"--gpib 07 --board 2", "GPIB2", "7"},
        {"--lan bench.example --board 25", "TCPIP25", "bench.example"},
        {"--usb 'USB0::0x1::0x2::SN1::INSTR'", "USB0", "USB0::0x1::0x2::SN1::INSTR"},
        {"--usb myscope --method durnel", "USB0", "myscope"},
    };
    for (const auto& [arguments, interfaceName, address] : cases) {
        SCOPED_TRACE(arguments);
        const CliRun result = run(std::string(arguments) + " --json");
        EXPECT_EQ(result.status, 1);
        const json printed = json::parse(result.out);
        EXPECT_EQ(printed["connected"], false);
        EXPECT_EQ(printed["interfaceName"], interfaceName);
        EXPECT_EQ(printed["address"], address);
        // rfind from position 0 returns 0 only when the message begins with that text.
        EXPECT_EQ(printed["message"].get<std::string>().rfind("An error was caused", 0), 0u);
    }
}

// Each argument line breaks one rule, and 64 is the exit code expected for every usage error.
TEST_F(IdentifyProgramTest, UsageErrorsExitWith64) {
    const char* cases[] = {
        "",                         // no instrument
        "--gpib 7 --lan host",      // two instruments
        "--gpib 31",                // beyond the GPIB addresses
        "--gpib 7 --board 100",     // beyond the GPIB boards
        "--lan host --board 26",    // beyond the LAN boards
        "--usb id --board 1",       // USB has no board
        "--gpib 7 --method other",  // unknown method
        "--lan ''",                 // required text empty
        "--usb ''",
    };
    for (const char* arguments : cases) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(run(arguments).status, 64);
    }
}

}  // namespace
}  // namespace kestrova::testing
