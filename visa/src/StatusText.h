#pragma once

#include <string>

#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// The standard description of a status, or nullptr when the code is not one this library knows.
const char* statusDescription(ViStatus status);

// The symbolic name of a status ("VI_ERROR_TMO"), or nullptr when unknown.
const char* statusName(ViStatus status);

// Text for viStatusDesc: the description when known, otherwise a text naming the code.
// `known` tells which of the two it is.
std::string describeStatus(ViStatus status, bool& known);

}  // namespace vantrelvisa
