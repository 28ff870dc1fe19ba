/*
 * Parameterised tests give the same InfoFacts, built by factsFor from each InfoCase, to printInfo
 * and to infoJson. Each case names a platform and whether the VISA library loaded. The text test
 * checks that every expected substring appears and that no word belonging to the other system
 * does. The JSON test checks that the same facts sit under their keys. Cases are instantiated by
 * name, so a failure reports, for example, LinuxNotLoaded.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/InfoReport.h"
#include "io/VisaLibrary.h"

namespace kestrova::testing {
namespace {

using cli::InfoPlatform;

// What `info` says on each system, the library loaded or not: every fact a bug report needs
// is there, and nothing that belongs to the other system (a Windows user sent to /dev and
// udev, or a Linux user told USB is missing, would look in the wrong place).
struct InfoCase {
    const char* name;
    InfoPlatform platform;
    bool loaded;
    // Substrings that must all appear somewhere in the printed text.
    std::vector<std::string> shown;
    // Words that must appear nowhere in the printed text, not even inside longer words.
    std::vector<std::string> neverShown;
};

cli::InfoFacts factsFor(const InfoCase& c) {
    cli::InfoFacts facts;
    facts.platform = c.platform;
    const bool windows = c.platform == InfoPlatform::Windows;
    // A load failure is signalled by errCouldNotLoad and leaves the file, maker and version fields
    // empty.
    facts.visa.status = c.loaded ? 0 : io::errCouldNotLoad;
    if (c.loaded) {
        facts.visa.file = windows ? "C:\\Users\\eng\\kestrova\\bin\\vantrelvisa32.dll"
                                  : "/usr/lib/x86_64-linux-gnu/libvantrelvisa.so.1";
        facts.visa.flavour = 1;
        facts.visa.manufacturer = "Vantrel";
        facts.visa.implementationVersion = "1.1.0";
        facts.visa.visaStandardVersion = "7.0.0";
    }
    // Only the case with this exact name gets an installed GPIB and USB library.
    if (std::string(c.name) == "WindowsInstalledVisa")
        facts.visa.gpibUsbLibrary = "C:\\Windows\\system32\\visa64.dll";
    // Both platforms get two searched folders. The JSON test compares only the count.
    facts.visa.searchedFolders = {
        windows ? "C:\\Users\\eng\\kestrova\\bin" : "/usr/bin",
        windows ? "System32 (never the current folder or PATH)" : "the system's library path"};
    if (windows) {
        // The true, true entry is printed "(read)" and the false, false entry "(absent)".
        facts.survey.aliasFiles = {
            {"C:\\Users\\eng\\AppData\\Roaming\\vantrelvisa\\aliases", true, true},
            {"C:\\ProgramData\\vantrelvisa\\aliases", false, false}};
        facts.historyFile = "C:\\Users\\eng\\AppData\\Local\\kestrova\\history.jsonl";
    } else {
        // Only Linux fills the usbtmc survey. LinuxLoaded then expects the device's problem and a
        // udevadm reload line.
        facts.survey.usbtmcDriverLoaded = true;
        facts.survey.usbtmcDevices = {{"/dev/usbtmc0", false, "no read and write access"}};
        facts.survey.aliasFiles = {{"/home/eng/.config/vantrelvisa/aliases", true, true},
                                   {"/etc/vantrelvisa/aliases", false, false}};
        facts.historyFile = "/home/eng/.local/state/kestrova/history.jsonl";
    }
    return facts;
}

// Linux-only words forbidden in every Windows case, including short markers such as ".so", "~/"
// and "/etc/".
const std::vector<std::string> kLinuxOnly = {"/dev", "udev", "linux-gpib", "usbtmc",
                                             ".so",  "~/",   "/etc/",      "XDG"};

const InfoCase kCases[] = {
    {"WindowsLoaded",
     InfoPlatform::Windows,
     true,
     {"VISA library:    C:\\Users\\eng\\kestrova\\bin\\vantrelvisa32.dll (maker's build)",
      "searched:      C:\\Users\\eng\\kestrova\\bin, then System32",
      "LAN:             C:\\Users\\eng\\kestrova\\bin\\vantrelvisa32.dll (VXI-11, HiSLIP, SOCKET)",
      "GPIB and USB:    no installed VISA (visa64.dll or visa32.dll in System32)",
      "aliases:         C:\\Users\\eng\\AppData\\Roaming\\vantrelvisa\\aliases (read)",
      "aliases:         C:\\ProgramData\\vantrelvisa\\aliases (absent)",
      "history file:    C:\\Users\\eng\\AppData\\Local\\kestrova\\history.jsonl",
      // A raw string: "C:\Users" in a plain Python string holds the escape \U.
      "pyvisa.ResourceManager(r\"C:\\Users\\eng\\kestrova\\bin\\vantrelvisa32.dll\")",
      "%USERPROFILE%\\.pyvisarc"},
     kLinuxOnly},
    {"WindowsNotLoaded",
     InfoPlatform::Windows,
     false,
     {"not loaded: no VISA library could be loaded (vantrelvisa32.dll, visa32.dll)",
      "searched:      C:\\Users\\eng\\kestrova\\bin, then System32",
      "GPIB and USB:    not available: no VISA library is loaded"},
     [] {
         // With nothing loaded, no pyvisa line may appear at all.
         auto never = kLinuxOnly;
         never.push_back("pyvisa");
         return never;
     }()},
    {"WindowsInstalledVisa",
     InfoPlatform::Windows,
     true,
     {"LAN:             C:\\Users\\eng\\kestrova\\bin\\vantrelvisa32.dll",
      "GPIB and USB:    C:\\Windows\\system32\\visa64.dll (the installed VISA)"},
     [] {
         // With an installed VISA named, the text must not also claim there is none.
         auto never = kLinuxOnly;
         never.push_back("no installed VISA");
         return never;
     }()},
    {"LinuxLoaded",
     InfoPlatform::Linux,
     true,
     {"VISA library:    /usr/lib/x86_64-linux-gnu/libvantrelvisa.so.1 (maker's build)",
      "linux-gpib:      not installed", "usbtmc driver:   loaded",
      "/dev/usbtmc0: no read and write access", "udevadm control --reload-rules",
      "aliases:         /etc/vantrelvisa/aliases (absent)",
      "history file:    /home/eng/.local/state/kestrova/history.jsonl",
      "pyvisa.ResourceManager(\"/usr/lib/x86_64-linux-gnu/libvantrelvisa.so.1\")", "~/.pyvisarc"},
     {"Windows", "%", "System32"}},
    {"LinuxNotLoaded",
     InfoPlatform::Linux,
     false,
     {"not loaded: no VISA library could be loaded (libvantrelvisa.so.1", "usbtmc driver:"},
     {"Windows", "pyvisa"}},
};

class InfoReportTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoReportTest, TextNamesWhatIsTrueOnThatSystem) {
    const InfoCase& c = GetParam();
    std::ostringstream out;
    cli::printInfo(out, factsFor(c));
    const std::string text = out.str();
    for (const auto& line : c.shown)
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    for (const auto& word : c.neverShown)
        EXPECT_EQ(text.find(word), std::string::npos) << word << "\n" << text;
}

TEST_P(InfoReportTest, JsonHoldsTheSameFacts) {
    const InfoCase& c = GetParam();
    const cli::InfoFacts facts = factsFor(c);
    const nlohmann::json json = cli::infoJson(facts);
    const bool onLinux = c.platform == InfoPlatform::Linux;
    // The expected values come from the same facts, so this test checks that the keys match the
    // text rather than fixed strings.
    EXPECT_EQ(json["visa"]["loaded"], c.loaded);
    EXPECT_EQ(json["visa"]["path"], facts.visa.file);
    EXPECT_EQ(json["visa"]["searched"].size(), facts.visa.searchedFolders.size());
    EXPECT_EQ(json["historyFile"], facts.historyFile);
    ASSERT_EQ(json["aliasFiles"].size(), facts.survey.aliasFiles.size());
    EXPECT_EQ(json["aliasFiles"][0]["path"], facts.survey.aliasFiles[0].path);
    // On Windows GPIB and USB are there through an installed VISA, which the JSON names.
    const std::string& installed = facts.visa.gpibUsbLibrary;
    // On Linux GPIB and usbtmc always count as available. On Windows they count only when
    // gpibUsbLibrary names a library.
    EXPECT_EQ(json["usbtmc"]["available"], onLinux || !installed.empty());
    EXPECT_EQ(json["gpib"]["available"], onLinux || !installed.empty());
    if (!onLinux) {
        EXPECT_EQ(json["gpib"]["library"], installed);
        EXPECT_EQ(json["usbtmc"]["library"], installed);
        // On Windows the GPIB message is empty exactly when an installed library is named.
        EXPECT_EQ(json["gpib"]["message"].get<std::string>().empty(), !installed.empty());
    }
    // The device list and udev reload hint are Linux-only keys.
    EXPECT_EQ(json["usbtmc"].contains("devices"), onLinux);
    EXPECT_EQ(json["usbtmc"].contains("udevReload"), onLinux);
    // pyvisa is null exactly when the library did not load.
    EXPECT_EQ(json["pyvisa"].is_null(), !c.loaded);
}

// Uses each case's name as the test's name, so names must stay unique and valid identifiers.
INSTANTIATE_TEST_SUITE_P(Systems, InfoReportTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova::testing
