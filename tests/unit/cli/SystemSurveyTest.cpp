#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "EnvironmentGuard.h"
#include "cli/SystemSurvey.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

// A machine laid out under a temporary root: /sys, /dev and the alias files.
class SystemSurveyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("kestrova-survey-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "dev");
        environment_.set("HOME", "/home/eng");
        environment_.set("XDG_CONFIG_HOME", std::nullopt);
    }
    void TearDown() override { fs::remove_all(root_); }

    void touch(const std::string& path) {
        const fs::path file = root_ / fs::path(path).relative_path();
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "";
    }

    fs::path root_;
    EnvironmentGuard environment_;
};

TEST_F(SystemSurveyTest, BareMachineHasNoDriverNoDevicesAndNoAliasFiles) {
    const cli::SystemSurvey survey = cli::surveySystem(root_);
    EXPECT_FALSE(survey.usbtmcDriverLoaded);
    EXPECT_TRUE(survey.usbtmcDevices.empty());
    ASSERT_EQ(survey.aliasFiles.size(), 2u);
    EXPECT_EQ(survey.aliasFiles[0].path, "/home/eng/.config/vantrelvisa/aliases");
    EXPECT_EQ(survey.aliasFiles[1].path, "/etc/vantrelvisa/aliases");
    EXPECT_FALSE(survey.aliasFiles[0].exists);
    EXPECT_FALSE(survey.aliasFiles[1].exists);
}

TEST_F(SystemSurveyTest, SeesTheDriverItsDevicesInOrderAndTheAliasFilesPresent) {
    fs::create_directories(root_ / "sys/module/usbtmc");
    touch("/dev/usbtmc1");
    touch("/dev/usbtmc0");
    touch("/dev/ttyS0");
    touch("/etc/vantrelvisa/aliases");
    environment_.set("XDG_CONFIG_HOME", "/cfg");
    touch("/cfg/vantrelvisa/aliases");

    const cli::SystemSurvey survey = cli::surveySystem(root_);
    EXPECT_TRUE(survey.usbtmcDriverLoaded);
    ASSERT_EQ(survey.usbtmcDevices.size(), 2u);
    EXPECT_EQ(survey.usbtmcDevices[0].path, "/dev/usbtmc0");
    EXPECT_EQ(survey.usbtmcDevices[1].path, "/dev/usbtmc1");
    ASSERT_EQ(survey.aliasFiles.size(), 2u);
    EXPECT_EQ(survey.aliasFiles[0].path, "/cfg/vantrelvisa/aliases");
    EXPECT_TRUE(survey.aliasFiles[0].exists && survey.aliasFiles[0].readable);
    EXPECT_TRUE(survey.aliasFiles[1].exists && survey.aliasFiles[1].readable);
}

// Root reads and writes everything; the check means something for other users only.
TEST_F(SystemSurveyTest, DeviceWithoutAccessNamesTheUdevRule) {
    if (geteuid() == 0) GTEST_SKIP() << "root has access to every device node";
    touch("/dev/usbtmc0");
    fs::permissions(root_ / "dev/usbtmc0", fs::perms::none);
    const cli::SystemSurvey survey = cli::surveySystem(root_);
    ASSERT_EQ(survey.usbtmcDevices.size(), 1u);
    EXPECT_FALSE(survey.usbtmcDevices[0].accessible);
    EXPECT_NE(survey.usbtmcDevices[0].problem.find("udev rule"), std::string::npos);
}

}  // namespace
}  // namespace kestrova::testing
