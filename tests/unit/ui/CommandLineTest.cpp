// The wizard's command line: the bypass switch and the firmware file named there (a file
// manager's double-click).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/Compatibility.h"
#include "wizard/pages/CommandLine.h"

namespace kestrova::ui {
namespace {

// The wizard's arguments as the engine's bypass rule reads them: only an argument that is
// exactly "/b" (any case) sets the flag, never a part of another argument, whatever blanks
// or quotes that argument holds.
TEST(CommandLineTest, BypassOnlyFromAnArgumentThatIsExactlySlashB) {
    const std::pair<std::vector<std::string>, bool> cases[] = {
        {{"/b"}, true},
        {{"/B"}, true},
        {{"/home/bob/fw.xs", "/b"}, true},
        {{"/b", "/home/bob/fw.xs"}, true},
        {{}, false},
        {{"/home/bob/fw.xs"}, false},
        {{"/build/x.xs"}, false},
        {{"/srv/backup/fw.xs"}, false},
        {{"/B/fw.xs"}, false},
        {{"/bin"}, false},
        {{"/srv/fw /b"}, false},
        {{"/srv/fw /b x.xs"}, false},
        {{"/srv/fw\t/b"}, false},
        {{"a\" /b \"c"}, false},
        {{"\" /b \""}, false},
        {{"\"", "/b\""}, false},
        {{"my fw.xs"}, false},
    };
    for (const auto& [arguments, expected] : cases) {
        std::string shown;
        for (const auto& argument : arguments) shown += "[" + argument + "]";
        EXPECT_EQ(bypassInArguments(argumentsText(arguments)), expected) << shown;
    }
}

#ifndef _WIN32
// Linux paths: one that starts with "/b" is a file, not the switch.
TEST(CommandLineTest, TheFileIsTheFirstArgumentThatIsNotTheSwitch) {
    EXPECT_EQ(firmwareFileArgument({"/b", "/build/x.xs"}, "/home/eng"), "/build/x.xs");
    EXPECT_EQ(firmwareFileArgument({"/build/x.xs", "/B"}, "/home/eng"), "/build/x.xs");
    EXPECT_EQ(firmwareFileArgument({"/bx.xs"}, "/home/eng"), "/bx.xs");
    EXPECT_EQ(firmwareFileArgument({"fw.xs"}, "/home/eng"), "/home/eng/fw.xs");
    EXPECT_EQ(firmwareFileArgument({"/b"}, "/home/eng"), "");
}
#endif

#ifdef _WIN32
constexpr const char* kHome = "C:\\Users\\J\xc3\xbcrgen";
constexpr const char* kSeparator = "\\";
#else
constexpr const char* kHome = "/home/j\xc3\xbcrgen";
constexpr const char* kSeparator = "/";
#endif

// The UTF-8 words come back as they went in: letters beyond ASCII are converted once, never
// taken for the system's narrow code page.
TEST(FirmwareFileArgument, KeepsNamesBeyondAsciiWhole) {
    struct Case {
        const char* argument;
        std::string file;
    };
    const std::string home = kHome;
    const std::string name =
        "Pr\xc3\xbc"
        "fung.xs";
    const Case cases[] = {
        {"Pr\xc3\xbc"
         "fung.xs",
         home + kSeparator + name},
        {"\xe8\xa9\xa6\xe9\xa8\x93.xs", home + kSeparator + "\xe8\xa9\xa6\xe9\xa8\x93.xs"},
#ifdef _WIN32
        {"D:\\Downloads\\Pr\xc3\xbc"
         "fung.xs",
         "D:\\Downloads\\" + name},
#else
        {"/data/Pr\xc3\xbc"
         "fung.xs",
         "/data/" + name},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firmwareFileArgument({c.argument}, home), c.file) << c.argument;
    }
    EXPECT_EQ(firmwareFileArgument({"/b",
                                    "Pr\xc3\xbc"
                                    "fung.xs"},
                                   home),
              home + kSeparator + name);
}

}  // namespace
}  // namespace kestrova::ui
