/*
 * Builds a fake machine under a temporary root and checks what surveySystem reports: whether the
 * usbtmc driver is loaded, which usbtmc device nodes exist and can be opened, and which alias
 * files exist and are readable. EnvironmentGuard pins HOME and unsets XDG_CONFIG_HOME for each
 * test, so the expected alias paths do not depend on the user running it. On Windows surveySystem
 * takes no root, and the alias folders come from APPDATA and ProgramData instead.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "EnvironmentGuard.h"
#include "cli/SystemSurvey.h"

namespace kestrova::testing {
namespace {

namespace fs = std::filesystem;

// A machine laid out under a temporary root: /sys, /dev and the alias files (on Windows the
// alias folders only, named through the environment).
class SystemSurveyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // One folder per process, cleared first in case an earlier run was killed before TearDown.
        root_ = fs::temp_directory_path() / ("kestrova-survey-" + std::to_string(getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_ / "dev");
        environment_.set("HOME", "/home/eng");
        // With XDG_CONFIG_HOME unset, the user's alias file is expected under HOME/.config, as the
        // bare-machine test checks.
        environment_.set("XDG_CONFIG_HOME", std::nullopt);
    }
    void TearDown() override { fs::remove_all(root_); }

    // Creates an empty file at a machine path under root_, making its parent folders first.
    void touch(const std::string& path) {
        const fs::path file = root_ / fs::path(path).relative_path();
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "";
    }

    fs::path root_;
    EnvironmentGuard environment_;
};

#ifdef _WIN32
TEST_F(SystemSurveyTest, AliasFilesAreTheUsersThenTheMachines) {
    const fs::path user = root_ / "Roaming";
    const fs::path machine = root_ / "ProgramData";
    environment_.set("APPDATA", user.string());
    environment_.set("ProgramData", machine.string());
    fs::create_directories(machine / "vantrelvisa");
    std::ofstream(machine / "vantrelvisa" / "aliases") << "meter = TCPIP0::meter::INSTR\n";
    // A folder where the user's file should be cannot be read as one.
    fs::create_directories(user / "vantrelvisa" / "aliases");

    const cli::SystemSurvey survey = cli::surveySystem();
    // The user's entry comes first even though it cannot be read: it exists, but a folder cannot
    // be read as a file.
    ASSERT_EQ(survey.aliasFiles.size(), 2u);
    EXPECT_EQ(survey.aliasFiles[0].path, user.string() + "\\vantrelvisa\\aliases");
    EXPECT_TRUE(survey.aliasFiles[0].exists);
    EXPECT_FALSE(survey.aliasFiles[0].readable);
    EXPECT_EQ(survey.aliasFiles[1].path, machine.string() + "\\vantrelvisa\\aliases");
    EXPECT_TRUE(survey.aliasFiles[1].exists && survey.aliasFiles[1].readable);
    EXPECT_TRUE(survey.usbtmcDevices.empty());
    EXPECT_TRUE(survey.gpibLibrary.empty());

    // Without APPDATA the user's entry is dropped rather than reported with an empty path, leaving
    // only the machine file.
    environment_.set("APPDATA", std::nullopt);
    const cli::SystemSurvey withoutUser = cli::surveySystem();
    ASSERT_EQ(withoutUser.aliasFiles.size(), 1u);
    EXPECT_EQ(withoutUser.aliasFiles[0].path, survey.aliasFiles[1].path);
}
#else
TEST_F(SystemSurveyTest, BareMachineHasNoDriverNoDevicesAndNoAliasFiles) {
    const cli::SystemSurvey survey = cli::surveySystem(root_);
    EXPECT_FALSE(survey.usbtmcDriverLoaded);
    EXPECT_TRUE(survey.usbtmcDevices.empty());
    ASSERT_EQ(survey.aliasFiles.size(), 2u);
    // Reported paths are machine paths, without the temporary root in front, even though they were
    // looked up beneath it.
    EXPECT_EQ(survey.aliasFiles[0].path, "/home/eng/.config/vantrelvisa/aliases");
    EXPECT_EQ(survey.aliasFiles[1].path, "/etc/vantrelvisa/aliases");
    EXPECT_FALSE(survey.aliasFiles[0].exists);
    EXPECT_FALSE(survey.aliasFiles[1].exists);
}

TEST_F(SystemSurveyTest, SeesTheDriverItsDevicesInOrderAndTheAliasFilesPresent) {
    // An existing /sys/module/usbtmc folder is what counts as the driver being loaded here.
    fs::create_directories(root_ / "sys/module/usbtmc");
    // usbtmc1 is made before usbtmc0 so the expected order cannot come from creation order, and
    // ttyS0 must not be listed at all.
    touch("/dev/usbtmc1");
    touch("/dev/usbtmc0");
    touch("/dev/ttyS0");
    touch("/etc/vantrelvisa/aliases");
    // Setting XDG_CONFIG_HOME replaces HOME/.config as the user's alias folder.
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
    // Removing every permission bit makes the node unopenable for a non-root user.
    fs::permissions(root_ / "dev/usbtmc0", fs::perms::none);
    const cli::SystemSurvey survey = cli::surveySystem(root_);
    ASSERT_EQ(survey.usbtmcDevices.size(), 1u);
    EXPECT_FALSE(survey.usbtmcDevices[0].accessible);
    EXPECT_NE(survey.usbtmcDevices[0].problem.find("udev rule"), std::string::npos);
}

#endif

}  // namespace
}  // namespace kestrova::testing
