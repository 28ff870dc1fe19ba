#pragma once

#include <regex>
#include <string>
#include <string_view>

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

  private:
    std::regex pattern_;
    FindFilter filter_;
};

}  // namespace vantrelvisa
