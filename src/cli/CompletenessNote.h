#pragma once

#include <iosfwd>
#include <string>

#include "firmware/FirmwareHeader.h"

namespace kestrova::cli {

inline constexpr const char* kCompletenessNote =
    "This durnel file does not state the size of its image, so an image that lost records "
    "before its termination record still passes every check. Only the publisher's SHA-256 "
    "digest (update --sha256) can prove that the file is complete.";

// True unless the file's completeness can be proven: a durnel file (durnel, durnelRamBased)
// declares no image size, so without the publisher's digest nothing shows that no records
// were lost from its image.
bool completenessProven(const FirmwareHeader& header, const std::string& expectedSha256);

// Writes kCompletenessNote as one line on err when completeness is not proven; returns
// completenessProven(header, expectedSha256). Call once per command.
bool noteCompleteness(std::ostream& err, const FirmwareHeader& header,
                      const std::string& expectedSha256);

}  // namespace kestrova::cli
