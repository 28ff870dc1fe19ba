#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kestrova::sim {

enum class Family { durnel, tarvik };

// Failures the simulated unit can be told to show; every one is off by default.
struct Faults {
    bool otherMaker = false;           // *idn? names another manufacturer
    bool refuseStart = false;          // the start command is refused
    int refuseBlock = 0;               // block N is refused (0: never)
    int dropAtBlock = 0;               // the connection is closed when block N arrives
    int silentAtBlock = 0;             // the unit stops answering when block N arrives
    bool badChecksum = false;          // the end command reports a checksum failure
    bool noLoader = false;             // durnel :diag:upd:reb comes back in normal mode
    bool wrongRevision = false;        // the new image reports a revision other than its own
    bool wrongPriority = false;        // tarvik boot priority reports the other image
    bool noReturn = false;             // a commanded reboot never comes back
    int errorQueue = 0;                // entries in the error queue at every power-on
    std::optional<double> slowReboot;  // reboot time in seconds, overriding --reboot-seconds
};

struct SimConfig {
    Family family = Family::tarvik;
    std::string model = "VX2040";
    std::string serial = "SIM0001";
    std::string revision = "A.01.00";        // instrument image
    std::string updateRevision = "A.01.00";  // update image
    std::string bootRevision = "A.00.01";
    std::optional<std::string> newRevision;  // revision of any image loaded, instead of its S0
    std::size_t blockSize = 4096;
    // Length of the *idn? reply; longer than the four fields, it adds a fifth, options
    // field that fills it (0: four fields only).
    std::size_t identityLength = 0;
    double rebootSeconds = 1.0;
    Faults faults;

    double rebootTime() const { return faults.slowReboot.value_or(rebootSeconds); }
};

}  // namespace kestrova::sim
