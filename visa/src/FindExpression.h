#pragma once

#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "FindFilter.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// A viFindRsrc expression: VISA's regular-expression dialect over resource names, matched
// without regard to case. An optional attribute part in braces ("{VI_ATTR_...==...}") must
// hold too (see FindFilter).
class FindExpression {
  public:
    // VI_SUCCESS, or VI_ERROR_INV_EXPR when the expression is malformed.
    ViStatus compile(std::string_view expression);
    bool matches(const std::string& resourceName) const;

    // The names of `found` (every name a search found each unit under) that the expression
    // matches, in order. Only "?*::INSTR" or "?*INSTR" without an attribute part lists each
    // LAN unit once, by its best protocol (see mergeFound).
    std::vector<std::string> select(std::vector<std::string> found) const;

  private:
    std::regex pattern_;
    FindFilter filter_;
    bool everyInstrument_ = false;
};

}  // namespace vantrelvisa
