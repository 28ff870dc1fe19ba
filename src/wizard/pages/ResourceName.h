#pragma once

#include <optional>
#include <string>

namespace kestrova::ui {

// A LAN resource name split into the fields of the manual detection page.
struct LanResourceParts {
    int interfaceNumber = 0;  // n of "TCPIPn"
    // What follows the interface: the machine name, with its device name ("host::hislip0",
    // "host::inst0") but without "::INSTR"; of a raw socket, host, port and "::SOCKET".
    std::string machineName;
};

// A whole LAN resource name such as "TCPIP0::host::hislip0::INSTR", "tcpip::10.0.0.5" or
// "TCPIP0::host::5025::SOCKET", blanks around it ignored: "TCPIP" in any letter case, an
// interface number of 0 to maxInterface (none means 0), "::", a machine name that is not
// empty, and optionally "::INSTR" at the end, which the page adds by itself. A socket
// resource keeps its "::SOCKET", as it is no INSTR resource. Nothing for any other text,
// which then stays as the user gave it.
std::optional<LanResourceParts> splitLanResource(const std::string& text, int maxInterface);

// A LAN address ends in "::INSTR" or "::SOCKET" (any letter case, blanks after it aside):
// it names its resource class and is complete.
bool endsWithResourceClass(const std::string& text);

// A LAN address of a raw socket ("host::5025::SOCKET"), which the page sends without
// "::INSTR".
bool namesSocket(const std::string& text);

}  // namespace kestrova::ui
