#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/TextCompare.h"

namespace kestrova::io {

// Text helpers for instrument replies and identities. All work on 8-bit text; letter case is
// ASCII only.

std::string lowerCase(std::string_view text);
// The one comparison with letter case ignored, under the name io's callers use.
using kestrova::equalsIgnoringCase;
bool startsWith(std::string_view text, std::string_view prefix);
// Removes every occurrence of piece, also those that a removal brings together.
std::string withoutAll(std::string text, std::string_view piece);
// A unit in its loader writes "loader_" into its model and its running revision. This is the
// one way it is taken out (every occurrence, until none is left), so that the compatibility
// check judges the same model that the start command names.
std::string withoutLoaderMark(std::string text);
// Decimal conversion in the manner of atol: leading white space, an optional sign, digits up
// to the first non-digit; 0 without digits. Values beyond 32 bits saturate.
std::int32_t leadingInteger(std::string_view text);

}  // namespace kestrova::io
