#include <array>
#include <string>

#include "io/InstrumentSession.h"
#include "io/VisaEntryPoints.h"
#include "io/VisaLibrary.h"

namespace kestrova::io {

namespace {

// The library's description of code as session describes it; "VISA error N" when the library
// is not loaded or cannot say.
std::string describe(std::uint32_t session, std::int32_t code) {
    std::array<char, kViStatusDescLength + 1> description{};
    const VisaEntryPoints* visa = loadedVisa();
    const ViStatus status =
        visa ? callLibrary([&] { return visa->viStatusDesc(session, code, description.data()); })
             : kViErrorSystem;
    if (status != kViSuccess) return "VISA error " + std::to_string(static_cast<long>(code));
    return description.data();  // the library writes at most 256 bytes, NUL included
}

}  // namespace

void InstrumentSession::errorText(std::int32_t code, std::string& text) {
    text = describe(handle, code);
}

std::string statusDescription(std::int32_t code) {
    return describe(0, code);
}

}  // namespace kestrova::io
