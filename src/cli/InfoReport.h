#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <ostream>
#include <string>
#include <vector>

#include "cli/SystemSurvey.h"

namespace kestrova::cli {

// The VISA library the engine would load, and what it says about itself.
struct VisaReport {
    std::int32_t status = 0;  // of the load and viOpenDefaultRM; 0 when both worked
    std::string file;         // the loaded library's full path
    std::int32_t flavour = 0;
    std::string manufacturer;
    std::string implementationVersion;
    std::string visaStandardVersion;
    std::vector<std::string> usbInstruments;
    std::vector<std::string> searchedFolders;  // where the loader looks, in its order
    // Windows: the library GPIB and USB sessions go to, in full; our library passes them to
    // the VISA installed on the machine (empty when there is none), a generic one serves them
    // itself.
    std::string gpibUsbLibrary;
};

// What `info` tells about the machine it runs on. Linux names linux-gpib, the usbtmc driver
// and its device nodes; Windows names the library each bus goes to (LAN to the loaded one,
// GPIB and USB to the VISA installed on the machine, which our library passes them to). Both
// name the library, the alias files, the history file and the line that gives pyvisa the
// same library.
enum class InfoPlatform { Linux, Windows };
#ifdef _WIN32
inline constexpr InfoPlatform kThisPlatform = InfoPlatform::Windows;
#else
inline constexpr InfoPlatform kThisPlatform = InfoPlatform::Linux;
#endif

struct InfoFacts {
    InfoPlatform platform = kThisPlatform;
    VisaReport visa;
    SystemSurvey survey;
    std::string historyFile;
};

nlohmann::json infoJson(const InfoFacts& facts);
void printInfo(std::ostream& out, const InfoFacts& facts);

}  // namespace kestrova::cli
