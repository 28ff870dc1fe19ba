#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "cli/MachineVisa.h"

namespace kestrova::cli {

// What the machine offers the VISA library besides the library itself: the pieces a user
// checks when GPIB or USB does not work. On Linux read from the file system under root ("/"
// on a real machine) so that tests can lay out their own. On Windows, where the library has
// no USB or GPIB yet, only the alias files are looked at, where they are.
struct UsbtmcDevice {
    std::string path;     // /dev/usbtmcN
    bool accessible;      // readable and writable by this user
    std::string problem;  // why not, in words; empty when accessible
};

struct AliasFile {
    std::string path;
    bool exists;
    bool readable;
};

struct SystemSurvey {
    std::string gpibLibrary;  // the linux-gpib library that loads, empty when none does
    bool usbtmcDriverLoaded = false;
    std::vector<UsbtmcDevice> usbtmcDevices;
    std::vector<AliasFile> aliasFiles;  // in the order the library reads them
    MachineVisa machineVisa;            // Linux only: what -lvisa and pyvisa get
};

// Alias files as the library reads them. Linux: $XDG_CONFIG_HOME/vantrelvisa/aliases (or
// ~/.config/...) first, then /etc/vantrelvisa/aliases. Windows:
// %APPDATA%\vantrelvisa\aliases first, then %ProgramData%\vantrelvisa\aliases.
std::vector<std::string> aliasFilePaths();

SystemSurvey surveySystem(const std::filesystem::path& root = "/");

}  // namespace kestrova::cli
