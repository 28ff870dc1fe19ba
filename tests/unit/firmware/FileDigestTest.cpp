/*
 * Checks three things: fileSha256Hex against fixed digests of data written to temporary files, its
 * failure on a missing file, and isSha256Hex on the shape of a hex string.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "firmware/FileDigest.h"

namespace kestrova {
namespace {

std::string digestOf(const std::string& bytes) {
    // The file name joins the run's random seed with the input size, so the three calls in one
    // test do not share a file.
    const auto path =
        std::filesystem::temp_directory_path() /
        ("kestrova-digest-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         std::to_string(bytes.size()));
    std::ofstream(path, std::ios::binary) << bytes;
    std::string digest;
    EXPECT_TRUE(fileSha256Hex(path.string(), digest));
    std::filesystem::remove(path);
    return digest;
}

TEST(FileDigest, KnownVectorsIncludingOneLongerThanTheReadBuffer) {
    EXPECT_EQ(digestOf(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(digestOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // A million bytes, so the digest must carry its state across many reads.
    EXPECT_EQ(digestOf(std::string(1000000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(FileDigest, MissingFileIsAFailureWithNoDigest) {
    std::string digest = "stale";
    EXPECT_FALSE(fileSha256Hex("/nonexistent/kestrova.xs", digest));
    // A failed call clears a digest the caller left in the string.
    EXPECT_TRUE(digest.empty());
}

TEST(FileDigest, HexShape) {
    // Uppercase hex passes; a length of 63 or a non-hex character fails.
    EXPECT_TRUE(isSha256Hex(std::string(64, 'A')));
    EXPECT_FALSE(isSha256Hex(std::string(63, 'a')));
    EXPECT_FALSE(isSha256Hex(std::string(63, 'a') + "g"));
}

}  // namespace
}  // namespace kestrova
