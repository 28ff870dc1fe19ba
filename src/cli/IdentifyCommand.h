#pragma once

#include <iosfwd>
#include <string>

namespace kestrova::platform {
struct Platform;
}

namespace kestrova::cli {

struct IdentifyRequest {
    std::string interfaceName;  // "GPIB<board>", "TCPIP<board>" or "USB0"
    std::string address;
    std::string method = "tarvik";  // durnel or tarvik, any letter case
    std::string imageType;
    bool json = false;
};

// Connects with the method's connection routine, prints the identity or the connection's
// message, then closes the session and unloads the I/O library. Returns the exit status:
// 0 when connected, 1 otherwise.
int runIdentify(const IdentifyRequest& request, const platform::Platform& platform,
                std::ostream& out);

}  // namespace kestrova::cli
