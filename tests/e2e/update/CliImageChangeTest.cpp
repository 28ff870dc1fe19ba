#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>

#include "CliProcess.h"
#include "RecordingRelay.h"
#include "firmware/FileDigest.h"
#include "platform/ChildProcess.h"
#include "support/SimulatorProcess.h"

namespace kestrova::testing {
namespace {

std::string textOf(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The second half of another image of the same layout written over the file's, in place:
// the same size, records as well-formed as before, other data.
void rewriteSecondHalf(const std::string& path, const std::string& otherPath) {
    const std::string other = textOf(otherPath);
    ASSERT_EQ(other.size(), std::filesystem::file_size(path));
    // From a line start: both files have their lines in the same places.
    const std::size_t from = other.find('\n', other.size() / 2) + 1;
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(from));
    file.write(other.data() + from, static_cast<std::streamsize>(other.size() - from));
}

#ifndef _WIN32
// The image text the block commands in bytes sent to a unit carried, block after block: each
// block's definite-length argument (#, the digit count, the length, the bytes). Only the
// recording peer's test, which is POSIX only, reads it.
std::string blockPayloads(const std::string& sent) {
    const std::string command = ":diag:update:block? ";
    std::string image;
    for (std::size_t at = sent.find(command); at != std::string::npos;
         at = sent.find(command, at)) {
        const std::size_t hash = sent.find('#', at);
        if (hash == std::string::npos || hash + 2 > sent.size()) break;
        const std::size_t digits = static_cast<std::size_t>(sent[hash + 1] - '0');
        const std::size_t length = std::stoul(sent.substr(hash + 2, digits));
        image += sent.substr(hash + 2 + digits, length);
        at = hash + 2 + digits + length;
    }
    return image;
}
#endif

// kestrova-cli against kestrova-sim: the file is rewritten in place once the unit has the
// second block, while the simulator is held still so that nothing more goes through
// meanwhile. The update never ends in success, and the unit is never told to finish: a
// tarvik unit gets the end command with the abort code only, a durnel unit no end command.
TEST(CliImageChange, AFileRewrittenAfterTheSecondBlockNeverSucceeds) {
    // The simulator is held still while the file is rewritten, so the rewrite lands between
    // two blocks for certain.
    if (const char* why = kestrova::testing::ChildProcess::suspendUnavailable())
        GTEST_SKIP() << why;
    struct Case {
        const char* family;
        const char* method;
        const char* finishingEnd;  // the end command that would keep the image
    };
    for (const Case& c : {Case{"tarvik", "tarvik", ":diag:upd:end? 1,0"},
                          Case{"durnel", "durnel", ":diag:upd:end?"}}) {
        SCOPED_TRACE(c.family);
        TemporaryFolder folder{"kestrova-image-change"};
        const std::string file = (folder / "fw.xs").string();
        const std::string log = (folder / "sim.log").string();
        const std::string other = (folder / "other.xs").string();
        for (const auto& [path, seed] : {std::pair{file, "1"}, std::pair{other, "2"}}) {
            ASSERT_EQ(runProgram(KESTROVA_XSGEN,
                                 {"--method", c.method, "--bytes", "4194304", "--seed", seed,
                                  "--output", path},
                                 std::chrono::seconds(60))
                          .status,
                      0);
        }
        SimulatorProcess sim(KESTROVA_SIM, {"--family", c.family, "--hislip", "0", "--log", log});
        ASSERT_TRUE(sim.ready());
        CliProcess cli({"update", file, "--lan", sim.lanAddress(), "--yes", "--json"});

        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (textOf(log).find("\"block\":2") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(sim.suspend());
        rewriteSecondHalf(file, other);
        ASSERT_TRUE(sim.resume());

        EXPECT_EQ(cli.wait(), 1) << cli.err();
        const nlohmann::json report = cli.json();
        EXPECT_EQ(report.value("outcome", ""), "failed");
        EXPECT_EQ(report.value("success", true), false);
        EXPECT_NE(report.value("result", "").find("changed while it was being sent"),
                  std::string::npos)
            << report.dump();
        const std::string commands = textOf(log);
        EXPECT_EQ(commands.find(c.finishingEnd), std::string::npos);
        if (std::string(c.family) == "tarvik") {
            EXPECT_NE(commands.find(":diag:upd:end? 1,1"), std::string::npos);
        }
        const std::string state = sim.control("state");
        EXPECT_NE(state.find("\"updatesCompleted\":0"), std::string::npos) << state;
        EXPECT_NE(state.find("\"storedRevision\":\"A.01.00\""), std::string::npos) << state;
    }
}

// The same through a recording peer between kestrova-cli and the simulator, which keeps every
// byte the unit was sent and holds the third block back while the file is rewritten: the
// rewritten bytes do go out on the wire, and yet the unit is never told to keep them.
TEST(CliImageChange, ARecordingPeerSeesTheUnitNeverToldToFinishAMixedImage) {
#ifdef _WIN32
    GTEST_SKIP() << "the recording peer is written with POSIX sockets";
#else
    struct Case {
        const char* family;
        const char* finishingEnd;  // the end command that would keep the image
        const char* abortingEnd;   // the one that abandons it; nullptr: none is sent
        bool sendsItsLastBlock;
    };
    for (const Case& c : {Case{"tarvik", ":diag:upd:end? 1,0", ":diag:upd:end? 1,1", true},
                          Case{"durnel", ":diag:upd:end?", nullptr, false}}) {
        SCOPED_TRACE(c.family);
        TemporaryFolder folder{"kestrova-recording-peer"};
        const std::string file = (folder / "fw.xs").string();
        const std::string other = (folder / "other.xs").string();
        for (const auto& [path, seed] : {std::pair{file, "1"}, std::pair{other, "2"}}) {
            ASSERT_EQ(runProgram(KESTROVA_XSGEN,
                                 {"--method", c.family, "--bytes", "4194304", "--seed", seed,
                                  "--output", path},
                                 std::chrono::seconds(60))
                          .status,
                      0);
        }
        // Records of the other image, from three quarters in and its last: on the wire once
        // the rewritten part was sent, and once the whole image was.
        const std::string otherText = textOf(other);
        const auto recordAt = [&otherText](std::size_t at) {
            const std::size_t start = otherText.rfind('\n', at);
            return otherText.substr(start, otherText.find('\n', start + 1) - start);
        };
        const std::string otherMiddle = recordAt(otherText.size() / 4 * 3);
        const std::string otherLast = recordAt(otherText.rfind("\nS7") - 1);

        SimulatorProcess sim(KESTROVA_SIM, {"--family", c.family, "--socket", "0"});
        ASSERT_TRUE(sim.ready());
        const std::string resource = sim.resource("SOCKET");
        const std::size_t portStart = resource.find("::", std::string("TCPIP0::").size()) + 2;
        RecordingRelay peer(static_cast<std::uint16_t>(
            std::stoi(resource.substr(portStart, resource.find("::", portStart) - portStart))));
        ASSERT_NE(peer.port(), 0);
        peer.holdAt(":diag:update:block? 3,");
        CliProcess cli({"update", file, "--usb",
                        "TCPIP0::127.0.0.1::" + std::to_string(peer.port()) + "::SOCKET", "--yes",
                        "--json"});

        ASSERT_TRUE(peer.waitHeld(std::chrono::seconds(60))) << cli.err();
        rewriteSecondHalf(file, other);
        peer.release();

        EXPECT_EQ(cli.wait(), 1) << cli.err();
        const nlohmann::json report = cli.json();
        EXPECT_EQ(report.value("outcome", ""), "failed") << report.dump();
        EXPECT_TRUE(report["sha256"].is_null()) << report.dump();
        const std::string received = peer.received();
        EXPECT_EQ(received.find(c.finishingEnd), std::string::npos);
        if (c.abortingEnd) {
            EXPECT_NE(received.find(c.abortingEnd), std::string::npos);
        }
        const std::string image = blockPayloads(received);
        EXPECT_NE(image.find(otherMiddle), std::string::npos);
        if (c.sendsItsLastBlock) {
            EXPECT_NE(image.find(otherLast), std::string::npos);
        }
        EXPECT_NE(sim.control("state").find("\"updatesCompleted\":0"), std::string::npos);
    }
#endif
}

// kestrova-cli holds the file it checked open while it waits at its question: another file
// renamed over the path meanwhile is not what reaches the unit. The checked bytes are sent,
// and the outcome and the history name their digest.
TEST(CliImageChange, AFileRenamedOverThePathAtTheQuestionSendsTheCheckedBytes) {
#ifdef _WIN32
    GTEST_SKIP() << "the question is typed on a POSIX pseudo-terminal, and Windows cannot "
                    "rename over a file held open";
#else
    TemporaryFolder folder{"kestrova-rename-at-question"};
    const std::string file = (folder / "fw.xs").string();
    const std::string other = (folder / "other.xs").string();
    for (const auto& [path, revision] : {std::pair{file, "A.02.00"}, std::pair{other, "A.03.00"}}) {
        ASSERT_EQ(runProgram(KESTROVA_XSGEN,
                             {"--method", "tarvik", "--imagetype", "updateimage", "--bytes",
                              "262144", "--imagerev", revision, "--output", path},
                             std::chrono::seconds(60))
                      .status,
                  0);
    }
    std::string checkedDigest, otherDigest;
    ASSERT_TRUE(fileSha256Hex(file, checkedDigest));
    ASSERT_TRUE(fileSha256Hex(other, otherDigest));
    SimulatorProcess sim(KESTROVA_SIM, {"--family", "tarvik", "--socket", "0"});
    ASSERT_TRUE(sim.ready());
    CliProcess cli({"update", file, "--usb", sim.resource("SOCKET"), "--json"},
                   CliProcess::Output::AnswersFromTerminal);

    ASSERT_TRUE(
        cli.waitForError("Are you sure you want to update the unit?", std::chrono::seconds(60)))
        << cli.err();
    std::filesystem::rename(other, file);
    ASSERT_TRUE(cli.answer("y"));  // the update
    ASSERT_TRUE(cli.answer("n"));  // the reboot afterwards

    ASSERT_EQ(cli.wait(), 0) << cli.err();
    const nlohmann::json report = cli.json();
    EXPECT_EQ(report.value("outcome", ""), "succeeded") << report.dump();
    EXPECT_EQ(report.value("sha256", ""), checkedDigest);
    const std::string state = sim.control("state");
    EXPECT_NE(state.find("\"storedUpdateRevision\":\"A.02.00\""), std::string::npos) << state;
    std::string ended;
    for (const auto& record : testHistory()) {
        if (record.value("record", "") == "ended" &&
            record.value("filePath", "") == std::filesystem::absolute(file).string()) {
            ended = record.value("sha256", "");
        }
    }
    EXPECT_EQ(ended, checkedDigest);
    EXPECT_NE(ended, otherDigest);
#endif
}

}  // namespace
}  // namespace kestrova::testing
