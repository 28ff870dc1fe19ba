#pragma once

#include <cstdint>

namespace vantrelvisa {

// linux-gpib timeout constants (TNONE = 0 waits forever, T10us = 1 ... T1000s = 17).
constexpr int kGpibTimeoutNone = 0;
constexpr int kGpibTimeoutLongest = 17;

// The linux-gpib timeout constant for a VISA timeout in milliseconds: the shortest one
// that is not shorter than the VISA value. VI_TMO_INFINITE gives TNONE; values beyond
// 1000 s give T1000s, the longest finite one, rather than waiting forever.
int gpibTimeoutFor(uint32_t milliseconds);

}  // namespace vantrelvisa
