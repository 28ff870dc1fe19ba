// Text an instrument sends (its *idn? reply) reaches the terminal with its control characters
// masked, in every verb that prints it; JSON keeps it as sent, escaped by the encoder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliProcess.h"
#include "support/SimulatorProcess.h"

namespace kestrova::testing {
namespace {

// Clears the screen, then sets the terminal window's title.
const std::string kHostile = "\x1b[2J\x1b]0;owned\x07";

std::string sample(const std::string& name) {
    return std::string(KESTROVA_SAMPLES) + "/" + name;
}

bool hasControl(const std::string& text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && c != '\n') || byte == 0x7f) return true;
    }
    return false;
}

TEST(CliHostileText, EscapeSequencesInTheIdentityNeverReachTheTerminal) {
    // One unit whose model carries the sequences (so it is refused as the file's model), one
    // whose serial does (so it is updated and listed in the history).
    SimulatorProcess badModel(KESTROVA_SIM, {"--hislip", "0", "--model", "VX2040" + kHostile});
    SimulatorProcess badSerial(KESTROVA_SIM, {"--hislip", "0", "--serial", "SN" + kHostile});
    ASSERT_TRUE(badModel.ready());
    ASSERT_TRUE(badSerial.ready());
    const std::string file = sample("tarvik-instrument.xs");
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* masked;  // what must be shown instead, "" when the verb need not show it
    };
    const Case cases[] = {
        {"identify", {"identify", "--lan", badModel.lanAddress()}, "VX2040?[2J?]0;owned?"},
        {"check", {"check", file, "--lan", badModel.lanAddress()}, "VX2040?[2J?]0;owned?"},
        {"update refused", {"update", file, "--lan", badModel.lanAddress(), "--yes"}, ""},
        {"update", {"update", file, "--lan", badSerial.lanAddress(), "--yes", "--no-reboot"}, ""},
        {"fleet plain lines",
         {"update", file, "--lan", badModel.lanAddress(), "--lan", badSerial.lanAddress(), "--yes",
          "--no-reboot"},
         ""},
        {"history", {"history"}, "SN?[2J?]0;owned?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliProcess cli(c.arguments);
        EXPECT_GE(cli.wait(), 0);
        EXPECT_FALSE(hasControl(cli.out())) << cli.out();
        EXPECT_FALSE(hasControl(cli.err())) << cli.err();
        EXPECT_NE((cli.out() + cli.err()).find(c.masked), std::string::npos) << cli.out();
    }

    // JSON carries the text as the unit sent it.
    CliProcess json({"history", "--json"});
    EXPECT_EQ(json.wait(), 0);
    const nlohmann::json listing = json.json();
    ASSERT_FALSE(listing["records"].empty()) << json.out();
    EXPECT_EQ(listing["records"].back()["unitBefore"]["serial"], "SN" + kHostile);
}

}  // namespace
}  // namespace kestrova::testing
