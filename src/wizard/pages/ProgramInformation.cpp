#include "wizard/pages/ProgramInformation.h"

#include <cstdio>
#include <cstring>

#include "version/Version.h"

namespace kestrova::ui {

std::optional<int> answerInformationRequest(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const bool version = std::strcmp(argv[i], "--version") == 0;
        const bool help = std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0;
        if (!version && !help) continue;
        std::printf("kestrova %s\n", version::versionText());
        if (help) {
            std::printf(
                "The firmware update wizard for Vantrel instruments.\n"
                "\n"
                "Usage: kestrova [/b] [FILE.xs]\n"
                "\n"
                "Options:\n"
                "  FILE.xs     open this firmware update file on the file selection page\n"
                "  /b          switch off the checks that the file suits the instrument\n"
                "              (the wizard warns before the update)\n"
                "  --help      print this help and exit\n"
                "  --version   print the version and exit\n");
        }
        return std::fflush(stdout) == 0 ? 0 : 1;
    }
    return std::nullopt;
}

}  // namespace kestrova::ui
