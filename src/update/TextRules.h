#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/TextCompare.h"

// The text comparisons and conversions the update engine applies to header values and
// instrument replies. Texts are 8-bit; letter case means ASCII letters only. Comparisons
// with letter case ignored are equalsIgnoringCase (platform/TextCompare.h).
namespace kestrova::text {

// Case-sensitive substring and prefix tests.
bool contains(std::string_view text, std::string_view part);
bool startsWith(std::string_view text, std::string_view prefix);
std::string toLower(std::string_view text);
// The value of the leading decimal number: white space skipped, an optional sign, digits up
// to the first non-digit; 0 without digits. Values beyond 32 bits are clamped.
std::int32_t decimalValue(std::string_view text);
// The pattern with each "%s" replaced by the next argument, in order.
std::string fill(std::string_view pattern, std::initializer_list<std::string_view> args);

}  // namespace kestrova::text
