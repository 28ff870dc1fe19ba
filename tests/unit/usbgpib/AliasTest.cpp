/*
 * Tests alias resolution over an ordered list of files: a user file, a system file and a path that
 * never exists. The first file that defines a name wins, and names match regardless of case and
 * surrounding blanks. parseResourceOrAlias expands an alias and reports the spelling that was
 * typed. When it fails, it records a detail text for the failing status, and each parse replaces
 * the previous detail. The last test pins the default pair of alias files.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "Aliases.h"
#include "FailureDetail.h"
#include "FakeSysfs.h"

namespace vantrelvisa {
namespace {

using testing_support::TempFolder;

class AliasTest : public testing::Test {
  protected:
    // The user file holds a comment line, a padded mixed-case definition, a definition whose value
    // is not a valid resource, and a line with no '='. None of these may stop the later lines from
    // being read.
    AliasTest() {
        std::ofstream(user()) << "# my bench\n"
                                 "scope = USB0::0x0957::0x1796::MY5400123::INSTR\n"
                                 "  Meter=GPIB0::22::INSTR  \n"
                                 "broken = USB0::0x0957::INSTR\n"
                                 "not a definition\n";
        std::ofstream(system()) << "scope = TCPIP0::10.0.0.9::INSTR\n"
                                   "lab-supply = TCPIP0::10.0.0.7::5025::SOCKET\n";
        // The third path is never created, so lookup must treat a missing file as empty rather
        // than as an error.
        files = {user(), system(), folder.path() / "absent"};
    }
    std::filesystem::path user() const { return folder.path() / "user-aliases"; }
    std::filesystem::path system() const { return folder.path() / "system-aliases"; }

    TempFolder folder;
    std::vector<std::filesystem::path> files;
};

TEST_F(AliasTest, UserFileWinsNamesIgnoreCaseAndBlanksAreTrimmed) {
    struct Case {
        const char* alias;
        const char* resource;  // nullptr: not defined
    };
    // "scope" is defined in both files and resolves to the user value. " lab-supply " is only in
    // the system file and matches after trimming. The comment line, the line without '=' and the
    // empty name must all match nothing.
    const Case cases[] = {
        {"scope", "USB0::0x0957::0x1796::MY5400123::INSTR"},
        {"SCOPE", "USB0::0x0957::0x1796::MY5400123::INSTR"},
        {"meter", "GPIB0::22::INSTR"},
        {" lab-supply ", "TCPIP0::10.0.0.7::5025::SOCKET"},
        {"not a definition", nullptr},
        {"# my bench", nullptr},
        {"", nullptr},
        {"unknown", nullptr},
    };
    for (const Case& c : cases) {
        auto match = lookUpAlias(c.alias, files);
        if (!c.resource) {
            EXPECT_FALSE(match) << c.alias;
            continue;
        }
        ASSERT_TRUE(match) << c.alias;
        EXPECT_EQ(match->resource, c.resource) << c.alias;
    }
    // The match also reports which file supplied the definition, here the second one.
    EXPECT_EQ(lookUpAlias("lab-supply", files)->file, system());
}

TEST_F(AliasTest, ParsingExpandsAnAliasAndReportsIt) {
    ResourceName name;
    std::string alias;
    // "Scope" matches the user file's "scope". The alias output keeps the typed spelling, and the
    // expanded USB name is parsed down to its serial.
    ASSERT_EQ(parseResourceOrAlias("Scope", name, alias, files), VI_SUCCESS);
    EXPECT_EQ(alias, "Scope");
    EXPECT_EQ(name.interface, InterfaceKind::usb);
    EXPECT_EQ(name.usbSerial, "MY5400123");

    // Full resource names are never looked up, even when an alias has the same spelling.
    ASSERT_EQ(parseResourceOrAlias("GPIB0::5::INSTR", name, alias, files), VI_SUCCESS);
    // A direct resource name leaves the alias output empty.
    EXPECT_EQ(alias, "");
    EXPECT_EQ(name.gpibPrimary, 5);
}

TEST_F(AliasTest, UnknownAndBrokenAliasesExplainThemselves) {
    ResourceName name;
    std::string alias;
    // "myScope" is in no file. The detail text names it and lists the user file path, so the
    // caller learns where aliases are read from.
    ASSERT_EQ(parseResourceOrAlias("myScope", name, alias, files), VI_ERROR_RSRC_NFOUND);
    ASSERT_NE(failureDetail(VI_ERROR_RSRC_NFOUND), nullptr);
    const std::string unknown = failureDetail(VI_ERROR_RSRC_NFOUND);
    EXPECT_NE(unknown.find("\"myScope\" is neither a resource name nor an alias"),
              std::string::npos)
        << unknown;
    EXPECT_NE(unknown.find(user().string()), std::string::npos) << unknown;

    // "broken" is defined, but its value fails resource parsing, so the status is
    // VI_ERROR_INV_RSRC_NAME rather than not-found, and the detail quotes the bad value.
    ASSERT_EQ(parseResourceOrAlias("broken", name, alias, files), VI_ERROR_INV_RSRC_NAME);
    ASSERT_NE(failureDetail(VI_ERROR_INV_RSRC_NAME), nullptr);
    const std::string broken = failureDetail(VI_ERROR_INV_RSRC_NAME);
    EXPECT_NE(broken.find("\"USB0::0x0957::INSTR\""), std::string::npos) << broken;
    // The previous detail is gone: each parse starts afresh.
    EXPECT_EQ(failureDetail(VI_ERROR_RSRC_NFOUND), nullptr);

    // A successful parse clears the detail left by the failed one before it.
    ASSERT_EQ(parseResourceOrAlias("meter", name, alias, files), VI_SUCCESS);
    EXPECT_EQ(failureDetail(VI_ERROR_INV_RSRC_NAME), nullptr);
}

TEST(DefaultAliasFiles, UserFileBeforeSystemFile) {
    auto files = defaultAliasFiles();
    // The user path depends on the environment, so only its last two parts are checked. The system
    // path is fixed and comes second, so user definitions take precedence.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename(), "aliases");
    EXPECT_EQ(files[0].parent_path().filename(), "vantrelvisa");
    EXPECT_EQ(files[1], "/etc/vantrelvisa/aliases");
}

}  // namespace
}  // namespace vantrelvisa
