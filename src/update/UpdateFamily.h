#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrova {

class UpdateJob;
namespace io {
class Instrument;
}

// A unit's identity as the compatibility checks judge it.
struct UnitIdentity {
    std::string model;
    // The revision the exclusions judge, and the family's second revision.
    std::string current;
    std::string second;
    // The unit's revisions are a lowered "*idn?" field; the file's revisions are then
    // compared lowered too.
    bool lowered = false;
    // The older-version test judges the second revision instead of the current one.
    bool ageBySecond = false;
};

// What the engine needs of an update family. Each family defines one in its folder under
// families/ and names it in the registry.
struct UpdateFamily {
    // The update method the procedures see in the header ("durnel" also for a RAM-based file).
    const char* name;
    // The whole update (see runUpdate); closes the session and unloads the I/O library.
    bool (*run)(UpdateJob& job, const std::string& interfaceName, const std::string& address,
                std::string& resultText);
    // The job's unit of this family, and its connection routine alone (identification, no
    // update command); on false message holds the reason.
    io::Instrument& (*unit)(UpdateJob& job);
    bool (*connect)(UpdateJob& job, const std::string& interfaceName, const std::string& address,
                    std::string& message);
    // The connected unit's identity for the compatibility checks.
    UnitIdentity (*identity)(const UpdateJob& job);
};

// One line of the registry: an update method as a firmware file writes it (any letter case),
// the family that runs it, and whether the file is the family's RAM-based variant.
struct UpdateMethod {
    const char* method;
    const UpdateFamily* family;
    bool ramBased;
};

// Every update method this program has a procedure for (families/Registry.cpp).
std::span<const UpdateMethod> updateMethods();

// The family whose name is updatemethod, with letter case ignored; null when none.
const UpdateFamily* familyNamed(const std::string& updatemethod);

}  // namespace kestrova
