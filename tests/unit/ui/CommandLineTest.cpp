#include "wizard/pages/CommandLine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/Compatibility.h"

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

TEST(CommandLineTest, TheFileIsTheFirstArgumentThatIsNotTheSwitch) {
    EXPECT_EQ(firmwareFileArgument({"/b", "/build/x.xs"}, "/home/eng"), "/build/x.xs");
    EXPECT_EQ(firmwareFileArgument({"/build/x.xs", "/B"}, "/home/eng"), "/build/x.xs");
    EXPECT_EQ(firmwareFileArgument({"/bx.xs"}, "/home/eng"), "/bx.xs");
    EXPECT_EQ(firmwareFileArgument({"fw.xs"}, "/home/eng"), "/home/eng/fw.xs");
    EXPECT_EQ(firmwareFileArgument({"/b"}, "/home/eng"), "");
}

}  // namespace
}  // namespace kestrova::ui
