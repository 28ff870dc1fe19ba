/*
 * Checks the status texts built for an update: activity lines, plain sentences for raw I/O status
 * codes, the success summary and the transfer figures.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/ScriptedPlatform.h"
#include "wizard/pages/UpdateStatusText.h"

namespace kestrova::ui {
namespace {

using Kind = platform::Activity::Kind;

TEST(UpdateStatusText, SaysWhatTheEngineWaitsFor) {
    // The braces give the kind, a resource, the attempt and the attempt count, and a block number,
    // as the expected texts show.
    platform::Activity connecting{Kind::Connecting, "TCPIP0::10.0.0.5::INSTR", 2, 3, 0};
    EXPECT_EQ(activityText(connecting),
              "Connecting to TCPIP0::10.0.0.5::INSTR (attempt 2 of 3) ...");
    platform::Activity block{Kind::AwaitingBlock, {}, 0, 0, 812};
    EXPECT_EQ(activityText(block), "Waiting for the unit to answer block 812 ...");
    EXPECT_FALSE(activityText({Kind::FinishingUpdate, {}, 0, 0, 0}).empty());
}

TEST(UpdateStatusText, GivesAPlainSentenceForARawStatusCode) {
    const std::string timeout = plainStatusSentence("VI_ERROR_TMO");
    EXPECT_NE(timeout.find("did not answer in time"), std::string::npos);
    const struct {
        const char* resultText;
        bool explained;
        bool sameAsTimeout;
    } cases[] = {
        {"Unable to read from the unit. VI_ERROR_TMO: Timeout expired before operation "
         "completed.",
         true, true},
        {"VISA error -1073807339", true, true},       // the same status by its number
        {"VISA error -1073807343 (x)", true, false},  // resource not found
        {"-1073807339\nI/O library error:\nTimeout expired before operation completed.", true,
         true},
        {"Error 1073807339", false, false},  // the number without its sign is no status
        {"No upgradeable instrument found. Interface TCPIP0, Address h, VISA I/O library.\nI/O "
         "library error:  VI_ERROR_RSRC_NFOUND: Insufficient location information",
         true, false},
        // A longer symbol is not the one it begins with.
        {"VI_ERROR_IOX", false, false},
        {"VISA error 12", false, false},
        {"The firmware update was successful.", false, false},
        {"", false, false},
    };
    // A result text counts as explained when its sentence is non-empty, and only explained ones
    // are also compared with the timeout sentence.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resultText);
        const std::string sentence = plainStatusSentence(c.resultText);
        EXPECT_EQ(!sentence.empty(), c.explained);
        if (c.explained) {
            EXPECT_EQ(sentence == timeout, c.sameAsTimeout);
        }
    }
}

TEST(UpdateStatusText, SummarisesASuccessfulUpdate) {
    testing::ScriptedPlatform host;
    UpdateJob job(host.platform());
    job.header.imagerev = "A.02.00";
    job.unitBefore.model = "VX2040";
    job.unitBefore.serial = "SIM0001";
    job.unitBefore.revision = "A.01.00";
    // 83,400 ms is 83 whole seconds, shown as 1:23.
    EXPECT_EQ(successSummary(job, 83'400), "VX2040 SIM0001: A.01.00 -> A.02.00 in 1:23.");
    job.revisionAfter = "A.02.01";  // what the unit reported wins over the file
    EXPECT_EQ(successSummary(job, 0), "VX2040 SIM0001: A.01.00 -> A.02.01 in 0:00.");
}

TEST(UpdateStatusText, TransferFiguresGivePercentageRateAndTimeLeft) {
    // A zero total gives no figures at all.
    EXPECT_EQ(transferFigures(0, 0, 5000), "");
    EXPECT_EQ(transferFigures(500, 1000, 500), "50 %");  // too early for a rate
    // 50,000 of 200,000 bytes in 10,000 ms: 25 %, 5,000 bytes/s shown as 5.0 kB/s, and the 150,000
    // bytes left take 30 s at that rate.
    EXPECT_EQ(transferFigures(50'000, 200'000, 10'000), "25 %   5.0 kB/s   0:30 left");
    // The 1,000,000 bytes left take about 0.67 s at 1.5 MB/s, shown as 0:01.
    EXPECT_EQ(transferFigures(3'000'000, 4'000'000, 2'000), "75 %   1.5 MB/s   0:01 left");
    // A complete transfer carries no time left.
    EXPECT_EQ(transferFigures(1000, 1000, 2'000), "100 %   0.5 kB/s");
    EXPECT_EQ(transferFigures(2000, 1000, 2'000).substr(0, 5), "100 %");  // never above 100
}

}  // namespace
}  // namespace kestrova::ui
