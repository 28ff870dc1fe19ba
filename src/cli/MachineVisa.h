#pragma once

#include <filesystem>
#include <string>

namespace kestrova::cli {

// The VISA library a standard program gets on this machine: the one `cc ... -lvisa` links
// and a bare pyvisa.ResourceManager() loads through its system-wide configuration, found at
// /usr/lib/<multiarch>/libvisa.so. Debian machines switch it with update-alternatives
// (alternative `visa`); a vendor's installer may instead put its own file there.
struct MachineVisa {
    std::string link;         // where standard programs look: /usr/lib/<multiarch>/libvisa.so
    std::string target;       // the alternative's value when update-alternatives manages the
                              // link, else the file the link leads to; empty when neither
                              // leads to a file
    std::string alternative;  // "visa" when update-alternatives manages the link, else empty
    std::string problem;      // why there is no target although the link exists, in words
};

inline constexpr const char* kMachineVisaAlternative = "visa";

// /usr/lib/<multiarch>/libvisa.so for the system this program was built for.
std::string machineVisaLink();

// Follows `link` under root ("/" on a real machine), at most a few links deep; absolute
// link targets are taken under root too, so tests can lay out their own machine.
MachineVisa findMachineVisa(const std::filesystem::path& root, const std::string& link);

}  // namespace kestrova::cli
