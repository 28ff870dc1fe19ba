// update-raw-client FAMILY TRANSPORT PORT FILE: one whole update of FILE by the baseline
// client on plain loopback sockets, as a process of its own, so that its wall time, CPU time
// and peak memory compare with a kestrova-cli update process. Exit status 0 on success.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BaselineClient.h"

int main(int argc, char** argv) {
    using namespace kestrova::bench;
    if (argc != 5) {
        std::fprintf(stderr, "usage: update-raw-client tarvik|durnel socket|hislip PORT FILE\n");
        return 64;
    }
    const std::string family = argv[1];
    const int port = std::atoi(argv[3]);
    if ((family != "tarvik" && family != "durnel") || port <= 0 || port > 65535) return 64;
    const auto link = rawLink(argv[2], static_cast<unsigned short>(port));
    const BaselineResult result = family == "tarvik" ? baselineTarvikUpdate(*link, argv[4])
                                                     : baselineDurnelUpdate(*link, argv[4]);
    if (!result.ok) {
        std::fprintf(stderr, "update-raw-client: %s\n", result.failure.c_str());
        return 1;
    }
    std::printf("ok %lld\n", result.bytesSent);
    return 0;
}
