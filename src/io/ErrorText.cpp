#include <array>
#include <string>

#include "io/InstrumentSession.h"
#include "io/VisaEntryPoints.h"
#include "io/VisaLibrary.h"

namespace kestrova::io {

void InstrumentSession::errorText(std::int32_t code, std::string& text) {
    std::array<char, kViStatusDescLength + 1> description{};
    const VisaEntryPoints* visa = loadedVisa();
    const ViStatus status =
        visa ? callLibrary([&] { return visa->viStatusDesc(handle, code, description.data()); })
             : kViErrorSystem;
    if (status != kViSuccess) {
        text = "VISA error " + std::to_string(static_cast<long>(code));
        return;
    }
    text.assign(description.data());  // the library writes at most 256 bytes, NUL included
}

}  // namespace kestrova::io
