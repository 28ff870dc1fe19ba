#pragma once

#include <optional>
#include <string>

namespace kestrova::ui {

// A LAN resource name split into the fields of the manual detection page.
struct LanResourceParts {
    int interfaceNumber = 0;  // n of "TCPIPn"
    std::string machineName;  // what stands between the interface and "::INSTR"
};

// A whole LAN resource name such as "TCPIP0::host::hislip0::INSTR" or "tcpip::10.0.0.5",
// blanks around it ignored: "TCPIP" in any letter case, an interface number of 0 to
// maxInterface (none means 0), "::", a machine name that is not empty, and optionally
// "::INSTR" at the end, which the page adds by itself. Nothing for any other text (a
// "::SOCKET" resource among them), which then stays as the user gave it.
std::optional<LanResourceParts> splitLanResource(const std::string& text, int maxInterface);

}  // namespace kestrova::ui
