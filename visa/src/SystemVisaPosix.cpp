#include "SystemVisa.h"

namespace vantrelvisa {

// This library serves every bus itself here: nothing is passed on.
const SystemVisa* systemVisa() {
    return nullptr;
}

std::string systemVisaSearchText() {
    return {};
}

}  // namespace vantrelvisa
