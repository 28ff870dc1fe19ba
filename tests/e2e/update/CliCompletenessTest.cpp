// A durnel file states no image size: inspect, check and update say once that only the
// publisher's digest can prove it complete, unless that digest was given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CliProcess.h"
#include "firmware/FileDigest.h"
#include "support/SimulatorProcess.h"

namespace kestrova::testing {
namespace {

// The opening words of the note; each run must show it either not at all or exactly once.
constexpr const char* kNote = "Only the publisher's SHA-256 digest (update --sha256) can prove";

std::string sample(const std::string& name) {
    return std::string(KESTROVA_SAMPLES) + "/" + name;
}

// The search restarts one character past each match, so overlapping occurrences are counted too.
std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t found = 0;
    for (auto at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++found;
    return found;
}

TEST(CliCompleteness, OnlyTheDigestProvesADurnelFileComplete) {
    SimulatorProcess durnel(KESTROVA_SIM, {"--family", "durnel", "--hislip", "0"});
    SimulatorProcess tarvik(KESTROVA_SIM, {"--hislip", "0"});
    ASSERT_TRUE(durnel.ready());
    ASSERT_TRUE(tarvik.ready());
    const std::string durnelFile = sample("durnel-update.xs");
    const std::string tarvikFile = sample("tarvik-instrument.xs");
    std::string digest;
    // The digest is computed here from the sample itself, so the "with its digest" case passes the
    // value that matches the file.
    ASSERT_TRUE(fileSha256Hex(durnelFile, digest));
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        bool proven;
    };
    const Case cases[] = {
        {"inspect durnel", {"inspect", durnelFile}, false},
        {"check durnel", {"check", durnelFile, "--lan", durnel.lanAddress()}, false},
        {"update durnel", {"update", durnelFile, "--lan", durnel.lanAddress(), "--yes"}, false},
        {"update durnel with its digest",
         {"update", durnelFile, "--lan", durnel.lanAddress(), "--yes", "--sha256", digest},
         true},
        {"fleet of durnel units",
         {"update", durnelFile, "--lan", durnel.lanAddress(), "--lan", durnel.lanAddress(),
          "--parallel", "1", "--yes", "--no-history"},
         false},
        {"inspect tarvik", {"inspect", tarvikFile}, true},
        {"update tarvik",
         {"update", tarvikFile, "--lan", tarvik.lanAddress(), "--yes", "--no-reboot"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CliProcess text(c.arguments);
        // The exit status is not judged here, only that the program ran; the note is what is
        // tested.
        EXPECT_GE(text.wait(), 0);
        // The note may go to either stream, so both are searched together.
        EXPECT_EQ(count(text.out() + text.err(), kNote), c.proven ? 0u : 1u) << text.err();
        // The fleet case is checked in text only; its JSON report is not read.
        if (std::string(c.name).find("fleet") != std::string::npos) continue;

        std::vector<std::string> arguments = c.arguments;
        arguments.push_back("--json");
        CliProcess json(arguments);
        EXPECT_GE(json.wait(), 0);
        const nlohmann::json report = json.json();
        ASSERT_TRUE(report.is_object()) << json.out();
        // completenessProven must be true exactly when the note is absent.
        EXPECT_EQ(report["completenessProven"], c.proven) << json.out();
    }
}

}  // namespace
}  // namespace kestrova::testing
