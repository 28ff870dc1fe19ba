/*
 * Tests appendHistoryRecord and scanHistory in a folder under the system temp directory, which the
 * fixture empties before and after each test. In one test eight threads append large records at
 * the same time, and the read-back checks that no record was split or interleaved and that each
 * writer's records kept their order. On POSIX it also checks that the created folders are private
 * to the user. Another test places the history file under a regular file and expects a reported
 * error rather than an exception.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/HistoryFile.h"

namespace kestrova::cli {
namespace {

namespace fs = std::filesystem;

class HistoryFile : public ::testing::Test {
  protected:
    // The process id in the folder name keeps test processes running at once out of each other's
    // folders.
    HistoryFile()
        : folder_(fs::temp_directory_path() / ("kestrova-history-" + std::to_string(getpid()))) {
        fs::remove_all(folder_);
    }
    ~HistoryFile() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(HistoryFile, ConcurrentAppendsNeverInterleave) {
    // None of these folders exist yet, so the first append has to create them.
    const std::string path = (folder_ / "state" / "kestrova" / "history.jsonl").string();
    constexpr int kWriters = 8;
    constexpr int kRecords = 40;
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&path, w] {
            for (int r = 0; r < kRecords; ++r) {
                std::string error;
                // Large records, so that a write split in pieces would show.
                EXPECT_TRUE(appendHistoryRecord(
                    path, {{"writer", w}, {"record", r}, {"pad", std::string(20000, 'a' + w)}},
                    error))
                    << error;
            }
        });
    }
    for (auto& writer : writers) writer.join();

    // next[w] is the record number expected next from writer w, so a reordered or missing record
    // fails the check.
    std::vector<int> next(kWriters, 0);
    const HistoryScan scan = scanHistory(path, [&next](const nlohmann::json& record) {
        const int w = record["writer"];
        EXPECT_EQ(record["record"], next[w]++);  // each writer's records in its own order
        EXPECT_EQ(record["pad"], std::string(20000, 'a' + w));
    });
    EXPECT_EQ(scan.records, static_cast<std::size_t>(kWriters * kRecords));
    // A record broken apart by another writer's bytes would show up as a damaged line.
    EXPECT_EQ(scan.damagedLines, 0u);
#ifndef _WIN32
    // The folders are made for this user only.
    struct stat info {};
    ASSERT_EQ(stat((folder_ / "state" / "kestrova").c_str(), &info), 0);
    // Only the owner's read, write and search bits may be set.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
}

TEST_F(HistoryFile, UnwritablePlaceIsReportedNotThrown) {
    fs::create_directories(folder_);
    // A regular file named "file" makes any path below it impossible to create.
    std::ofstream(folder_ / "file") << "x";
    std::string error;
    EXPECT_FALSE(
        appendHistoryRecord((folder_ / "file" / "history.jsonl").string(), {{"a", 1}}, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace kestrova::cli
