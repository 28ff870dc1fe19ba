#pragma once

#include <cstdarg>

namespace vantrelvisa::formatted {

// The caller's variable arguments, handed by reference from one conversion to the next, so
// that every helper takes the next argument where the previous one stopped. A va_list cannot
// be passed on portably by value once used; this holder owns its own copy.
class FormatArgs {
  public:
    explicit FormatArgs(va_list source) { va_copy(list, source); }
    ~FormatArgs() { va_end(list); }
    FormatArgs(const FormatArgs&) = delete;
    FormatArgs& operator=(const FormatArgs&) = delete;

    va_list list;
};

}  // namespace vantrelvisa::formatted
