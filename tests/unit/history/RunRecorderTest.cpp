#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "history/HistoryFile.h"
#include "history/RunRecorder.h"

namespace kestrova::history {
namespace {

namespace fs = std::filesystem;

class RunRecorderTest : public ::testing::Test {
  protected:
    RunRecorderTest()
        : folder_(fs::temp_directory_path() / ("kestrova-run-" + std::to_string(getpid()))),
          path_((folder_ / "history.jsonl").string()),
          job_(platform::Platform{}) {
        fs::remove_all(folder_);
        facts_.utilityRevision = "B.01.09";
        facts_.programVersion = "1.9 (test)";
        facts_.filePath = "/fw/unit.xs";
        facts_.imagerev = "A.02.00";
        facts_.interfaceName = "TCPIP0";
        facts_.address = "127.0.0.1";
    }
    ~RunRecorderTest() override { fs::remove_all(folder_); }

    std::vector<nlohmann::json> records() const {
        std::vector<nlohmann::json> all;
        scanHistory(path_, [&all](const nlohmann::json& record) { all.push_back(record); });
        return all;
    }

    fs::path folder_;
    std::string path_;
    RunFacts facts_;
    UpdateJob job_;
    std::vector<std::string> reports_;
};

// The started record is written when the engine is about to change the unit and carries what
// was known then; the ended record repeats it with the outcome, under the same run id.
TEST_F(RunRecorderTest, StartedAndEndedRecordsShareOneRun) {
    RunRecorder recorder(path_, facts_,
                         [this](const std::string& why) { reports_.push_back(why); });
    job_.unitBefore = {true, "Vantrel", "VX2040", "SN-7", "A.01.00", ""};
    recorder.unitChangesBegin(job_);
    ASSERT_EQ(records().size(), 1u);
    job_.revisionAfter = "A.02.00";
    const nlohmann::json ended = recorder.ended(job_, {{"success", true}, {"bytesSent", 512}});

    const auto all = records();
    ASSERT_EQ(all.size(), 2u);
    const nlohmann::json& started = all[0];
    EXPECT_EQ(started["record"], "started");
    EXPECT_EQ(all[1]["record"], "ended");
    EXPECT_EQ(all[1], ended);
    EXPECT_EQ(started["runId"], recorder.runId());
    EXPECT_EQ(ended["runId"], recorder.runId());
    EXPECT_EQ(recorder.runId().size(), 32u);
    EXPECT_EQ(started["startTime"], ended["startTime"]);
    for (const auto& record : all) {
        EXPECT_EQ(record["unitBefore"]["serial"], "SN-7");
        EXPECT_EQ(record["filePath"], "/fw/unit.xs");
        EXPECT_EQ(record["target"]["address"], "127.0.0.1");
    }
    EXPECT_FALSE(started.contains("success"));
    EXPECT_EQ(ended["success"], true);
    EXPECT_EQ(ended["bytesSent"], 512);
    EXPECT_EQ(ended["revisionAfter"], "A.02.00");
    EXPECT_TRUE(reports_.empty());

    // Another run gets another id.
    EXPECT_NE(RunRecorder(path_, facts_, nullptr).runId(), recorder.runId());
}

// A history that cannot be written is said once per run, whatever the number of records, and
// with a reason; a run without a known place says so as well.
TEST_F(RunRecorderTest, AFailureIsReportedOnce) {
    fs::create_directories(fs::path(path_));  // a folder where the file should be
    for (const std::string& path : {path_, std::string()}) {
        reports_.clear();
        RunRecorder recorder(path, facts_,
                             [this](const std::string& why) { reports_.push_back(why); });
        recorder.unitChangesBegin(job_);
        recorder.ended(job_, {{"success", false}});
        ASSERT_EQ(reports_.size(), 1u) << path;
        EXPECT_FALSE(reports_[0].empty());
    }
}

}  // namespace
}  // namespace kestrova::history
