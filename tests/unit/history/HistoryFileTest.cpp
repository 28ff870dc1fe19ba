#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "history/HistoryFile.h"

namespace kestrova::history {
namespace {

namespace fs = std::filesystem;

class HistoryFile : public ::testing::Test {
  protected:
    HistoryFile()
        : folder_(fs::temp_directory_path() / ("kestrova-history-" + std::to_string(getpid()))) {
        fs::remove_all(folder_);
    }
    ~HistoryFile() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(HistoryFile, ConcurrentAppendsNeverInterleave) {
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

    std::vector<int> next(kWriters, 0);
    const HistoryScan scan = scanHistory(path, [&next](const nlohmann::json& record) {
        const int w = record["writer"];
        EXPECT_EQ(record["record"], next[w]++);  // each writer's records in its own order
        EXPECT_EQ(record["pad"], std::string(20000, 'a' + w));
    });
    EXPECT_EQ(scan.records, static_cast<std::size_t>(kWriters * kRecords));
    EXPECT_EQ(scan.damagedLines, 0u);
#ifndef _WIN32
    // The folders are made for this user only.
    struct stat info {};
    ASSERT_EQ(stat((folder_ / "state" / "kestrova").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
#endif
}

TEST_F(HistoryFile, UnwritablePlaceIsReportedNotThrown) {
    fs::create_directories(folder_);
    std::ofstream(folder_ / "file") << "x";
    std::string error;
    EXPECT_FALSE(
        appendHistoryRecord((folder_ / "file" / "history.jsonl").string(), {{"a", 1}}, error));
    EXPECT_FALSE(error.empty());
}

// Used by the POSIX-only path cases below.
[[maybe_unused]] std::string contents(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> storedValues(const std::string& path) {
    std::vector<std::string> values;
    scanHistory(path, [&values](const nlohmann::json& record) {
        values.push_back(record.value("v", std::string()));
    });
    return values;
}

// A record never glues onto a line that was left open: whatever the file ended with, every
// record before and after stays readable.
TEST_F(HistoryFile, RecordStartsOnAFreshLine) {
    struct Case {
        const char* name;
        std::string before;
        std::vector<std::string> expected;
        std::size_t damaged;
    };
    const Case cases[] = {
        {"empty file", "", {"new"}, 0},
        {"complete line", "{\"v\":\"old\"}\n", {"old", "new"}, 0},
        {"record without its line feed", "{\"v\":\"old\"}", {"old", "new"}, 0},
        {"torn record", "{\"v\":\"old\"}\n{\"v\":\"to", {"old", "new"}, 1},
        {"long torn line", std::string(300000, 'x'), {"new"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(folder_);
        const std::string path = (folder_ / "history.jsonl").string();
        std::ofstream(path, std::ios::binary) << c.before;
        std::string error;
        ASSERT_TRUE(appendHistoryRecord(path, {{"v", "new"}}, error)) << error;
        EXPECT_EQ(storedValues(path), c.expected);
        HistoryScan scan = scanHistory(path, [](const nlohmann::json&) {});
        EXPECT_EQ(scan.damagedLines, c.damaged);
        // The next one lands whole as well.
        ASSERT_TRUE(appendHistoryRecord(path, {{"v", "next"}}, error)) << error;
        scan = scanHistory(path, [](const nlohmann::json&) {});
        EXPECT_EQ(scan.records, c.expected.size() + 1);
        EXPECT_EQ(scan.damagedLines, c.damaged);
        fs::remove_all(folder_);
    }
}

#ifndef _WIN32
// What may stand at the history's path instead of a file: nothing is written through it or
// into it, nothing waits for it, and the reason names the path.
TEST_F(HistoryFile, OnlyARegularFileIsWrittenOrRead) {
    struct Case {
        const char* name;
        std::function<void(const fs::path& path, const fs::path& other)> make;
        const char* reason;
    };
    const Case cases[] = {
        {"FIFO nobody reads",
         [](const fs::path& path, const fs::path&) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
         "is not a regular file"},
        {"folder", [](const fs::path& path, const fs::path&) { fs::create_directories(path); },
         "is not a regular file"},
        {"symbolic link to a file",
         [](const fs::path& path, const fs::path& other) {
             std::ofstream(other) << "{\"v\":\"other\"}\n";
             fs::create_symlink(other, path);
         },
         "is a symbolic link"},
        {"dangling symbolic link",
         [](const fs::path& path, const fs::path& other) { fs::create_symlink(other, path); },
         "is a symbolic link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(folder_);
        const fs::path path = folder_ / "history.jsonl";
        const fs::path other = folder_ / "other";
        c.make(path, other);
        const bool otherExisted = fs::exists(other);
        const std::string otherBefore = otherExisted ? contents(other) : "";

        std::string error;
        EXPECT_FALSE(appendHistoryRecord(path.string(), {{"v", "new"}}, error));
        EXPECT_NE(error.find(path.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        // The link's target is neither changed nor created.
        EXPECT_EQ(fs::exists(other), otherExisted);
        if (otherExisted) {
            EXPECT_EQ(contents(other), otherBefore);
        }

        bool visited = false;
        const HistoryScan scan =
            scanHistory(path.string(), [&visited](const nlohmann::json&) { visited = true; });
        EXPECT_FALSE(scan.opened);
        EXPECT_FALSE(visited);
        EXPECT_NE(scan.refusal.find(c.reason), std::string::npos) << scan.refusal;
        fs::remove_all(folder_);
    }
}

// A FIFO that a reader holds open would take a write (and block once its buffer is full):
// it is refused all the same, and the reader gets nothing.
TEST_F(HistoryFile, FifoWithAReaderIsRefusedToo) {
    fs::create_directories(folder_);
    const fs::path path = folder_ / "history.jsonl";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const int reader = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    std::string error;
    EXPECT_FALSE(appendHistoryRecord(path.string(), {{"v", "new"}}, error));
    EXPECT_NE(error.find("is not a regular file"), std::string::npos) << error;
    char byte;
    EXPECT_EQ(::read(reader, &byte, 1), 0);  // nothing written, writer gone: end of file
    ::close(reader);
}
#endif

}  // namespace
}  // namespace kestrova::history
