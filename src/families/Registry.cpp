#include "families/durnel/DurnelFamily.h"
#include "families/tarvik/TarvikFamily.h"
#include "update/TextRules.h"
#include "update/UpdateFamily.h"

namespace kestrova {
namespace {

// Every update method a firmware file may name, and the family that runs it. A new family
// adds its folder and its line here.
const UpdateMethod kMethods[] = {
    {"durnelRamBased", &kDurnelFamily, true},
    {"durnel", &kDurnelFamily, false},
    {"tarvik", &kTarvikFamily, false},
};

}  // namespace

std::span<const UpdateMethod> updateMethods() {
    return kMethods;
}

}  // namespace kestrova
