// The firmware file named on the wizard's command line (a file manager's double-click).
#include "wizard/pages/CommandLine.h"

#include <gtest/gtest.h>

namespace kestrova::ui {
namespace {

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
    const std::string name = "Pr\xc3\xbc" "fung.xs";
    const Case cases[] = {
        {"Pr\xc3\xbc" "fung.xs", home + kSeparator + name},
        {"\xe8\xa9\xa6\xe9\xa8\x93.xs", home + kSeparator + "\xe8\xa9\xa6\xe9\xa8\x93.xs"},
#ifdef _WIN32
        {"D:\\Downloads\\Pr\xc3\xbc" "fung.xs", "D:\\Downloads\\" + name},
#else
        {"/data/Pr\xc3\xbc" "fung.xs", "/data/" + name},
#endif
    };
    for (const Case& c : cases) {
        EXPECT_EQ(firmwareFileArgument({c.argument}, home), c.file) << c.argument;
    }
    EXPECT_EQ(firmwareFileArgument({"/b", "Pr\xc3\xbc" "fung.xs"}, home), home + kSeparator + name);
}

}  // namespace
}  // namespace kestrova::ui
