#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// The attribute part of a find expression, between the braces: comparisons of attributes
// with values ("VI_ATTR_INTF_NUM==0", "VI_ATTR_TCPIP_DEVICE_NAME!=\"inst0\""), joined with
// && and ||, negated with !, grouped with parentheses. Values are numbers (decimal or 0x
// hex), quoted strings, VI_TRUE and VI_FALSE. A resource is judged by the attributes its
// name gives (class, interface, board, LAN address and device, port, GPIB addresses, USB
// vendor, product, serial and interface); a comparison with an attribute the resource does
// not have is false.
class FindFilter {
  public:
    FindFilter();
    ~FindFilter();
    FindFilter(FindFilter&&) noexcept;
    FindFilter& operator=(FindFilter&&) noexcept;

    // VI_SUCCESS, or VI_ERROR_INV_EXPR for a malformed part, an unknown attribute or a part
    // longer than 2048 characters.
    ViStatus compile(std::string_view text);
    bool matches(const std::string& resourceName) const;

    struct Node;

  private:
    std::unique_ptr<Node> root_;
};

}  // namespace vantrelvisa
