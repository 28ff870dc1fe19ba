/*
 * Checks FindExpression, which compiles a resource search expression and then either matches one
 * name or selects from a list. The pattern part covers '?', '*', bracket classes, alternation,
 * escapes and case-insensitive matching. An optional brace part filters on attributes read from
 * the name itself. compile must succeed before matches or select is asked, and every malformed
 * expression must be refused with VI_ERROR_INV_EXPR. The select cases show that only the plain
 * search for every instrument lists each LAN unit once.
 */
#include <gtest/gtest.h>

#include "FindExpression.h"

namespace vantrelvisa {
namespace {

// One row of the table: the expression, the resource name and whether the name should match.
struct MatchCase {
    const char* expression;
    const char* name;
    bool matches;
};

class FindExpressionMatch : public testing::TestWithParam<MatchCase> {};

TEST_P(FindExpressionMatch, FollowsVisaDialect) {
    const MatchCase& c = GetParam();
    FindExpression expression;
    // A failed compile is reported on its own and stops the row, so it is never mistaken for a
    // wrong match result.
    ASSERT_EQ(expression.compile(c.expression), VI_SUCCESS) << c.expression;
    EXPECT_EQ(expression.matches(c.name), c.matches) << c.expression << " vs " << c.name;
}

// "?*INSTR" matches "gpib0::5::instr", so case is ignored. "\3333…" is an escaped 3 followed by
// plain digits, not a back-reference. A TCPIP name has no manufacturer ID, so both == and != on
// that ID fail for it. A space before the brace and an empty brace part are both accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindExpressionMatch,
    testing::Values(
        MatchCase{"?*::INSTR", "USB0::0x1::0x2::S::INSTR", true},
        MatchCase{"?*::INSTR", "TCPIP0::h::5025::SOCKET", false},
        MatchCase{"?*INSTR", "gpib0::5::instr", true}, MatchCase{"GPIB?*", "GPIB0::5::INSTR", true},
        MatchCase{"USB[0-9]::?*", "USB1::x", true}, MatchCase{"USB[^0]::?*", "USB0::x", false},
        MatchCase{"(GPIB|USB)0::?*", "USB0::x", true},
        MatchCase{"GPIB0::5::INSTR", "GPIB0x5::INSTR", false},  // '.' is literal
        // An escaped character is itself: never a class or a back-reference.
        MatchCase{"GPIB0::\\5::INSTR", "GPIB0::5::INSTR", true},
        MatchCase{"GPIB\\d::?*", "GPIB0::5::INSTR", false},
        MatchCase{"GPIB\\d::?*", "GPIBd::5::INSTR", true},
        MatchCase{"\\3333333333333333333333?*", "3333333333333333333333::INSTR", true},
        MatchCase{"GPIB0\\:\\:?*", "GPIB0::5::INSTR", true}, MatchCase{"\\*?*", "*x", true},
        // The attribute part is evaluated on what the name gives.
        MatchCase{"?*::INSTR{VI_ATTR_MANF_ID==0x1AB1}", "USB0::0x1AB1::0x04CE::DS1::INSTR", true},
        MatchCase{"?*::INSTR{VI_ATTR_MANF_ID==0x1AB1}", "USB0::0x0957::0x04CE::DS1::INSTR", false},
        MatchCase{"?*{VI_ATTR_MANF_ID==0x1AB1}", "TCPIP0::h::inst0::INSTR", false},
        MatchCase{"?*{VI_ATTR_MANF_ID!=0x1AB1}", "TCPIP0::h::inst0::INSTR", false},
        MatchCase{"?* {VI_ATTR_TCPIP_IS_HISLIP==VI_TRUE}", "TCPIP0::10.0.0.2::hislip0::INSTR",
                  true},
        MatchCase{"?*{VI_ATTR_TCPIP_IS_HISLIP==VI_TRUE}", "TCPIP0::10.0.0.2::inst0::INSTR", false},
        MatchCase{"?*{VI_ATTR_TCPIP_ADDR==\"10.0.0.2\" && VI_ATTR_INTF_NUM==0}",
                  "TCPIP0::10.0.0.2::inst0::INSTR", true},
        MatchCase{"?*{VI_ATTR_TCPIP_ADDR==\"10.0.0.2\" && VI_ATTR_INTF_NUM==1}",
                  "TCPIP0::10.0.0.2::inst0::INSTR", false},
        MatchCase{"?*{VI_ATTR_TCPIP_PORT>=5000 && VI_ATTR_TCPIP_PORT<6000}",
                  "TCPIP0::h::5025::SOCKET", true},
        MatchCase{"?*{VI_ATTR_GPIB_PRIMARY_ADDR==3 || VI_ATTR_GPIB_PRIMARY_ADDR==5}",
                  "GPIB0::5::INSTR", true},
        MatchCase{"?*{!(VI_ATTR_INTF_TYPE==6)}", "GPIB0::5::INSTR", true},
        MatchCase{"?*{!(VI_ATTR_INTF_TYPE==6)}", "TCPIP0::h::inst0::INSTR", false},
        MatchCase{"?*{VI_ATTR_RSRC_CLASS==\"SOCKET\"}", "TCPIP0::h::5025::SOCKET", true},
        MatchCase{"?*{}", "GPIB0::5::INSTR", true}));

TEST(FindExpression, RejectsMalformedExpressions) {
    // Each string is malformed in one way: it is empty, or has an open bracket, paren or brace, a
    // trailing backslash, an unknown attribute, an attribute with no comparison or no value, an
    // unterminated string, a dangling &&, a single '=' or text after the brace. A fresh object is
    // used for each string.
    for (const char* bad :
         {"", "[abc", "(GPIB", "GPIB\\", "?*{VI_ATTR_X==1", "?*{VI_ATTR_NOT_ONE==1}",
          "?*{VI_ATTR_INTF_NUM}", "?*{VI_ATTR_INTF_NUM==}", "?*{VI_ATTR_INTF_NUM==\"0}",
          "?*{VI_ATTR_INTF_NUM==0 &&}", "?*{(VI_ATTR_INTF_NUM==0}", "?*{VI_ATTR_INTF_NUM=0}",
          "?*{VI_ATTR_INTF_NUM==0} trailing"}) {
        FindExpression expression;
        EXPECT_EQ(expression.compile(bad), VI_ERROR_INV_EXPR) << bad;
    }
}

// The expression and the attribute filter see every name a unit was found under; only the
// plain search for every instrument lists each LAN unit once, by its best protocol.
TEST(FindExpressionSelect, FiltersEveryNameAndReducesOnlyThePlainInstrumentSearch) {
    const std::vector<std::string> found = {
        "USB0::0x1AB1::0x04CE::DS1ZA1::0::INSTR", "TCPIP0::10.0.0.2::inst0::INSTR",
        "TCPIP0::10.0.0.7::inst0::INSTR",         "TCPIP0::10.0.0.7::hislip0::INSTR",
        "TCPIP0::10.0.0.7::5025::SOCKET",
    };
    const struct {
        const char* expression;
        std::vector<std::string> listed;
    } cases[] = {
        {"?*::INSTR",
         {"USB0::0x1AB1::0x04CE::DS1ZA1::0::INSTR", "TCPIP0::10.0.0.2::inst0::INSTR",
          "TCPIP0::10.0.0.7::hislip0::INSTR"}},
        {"?*instr",
         {"USB0::0x1AB1::0x04CE::DS1ZA1::0::INSTR", "TCPIP0::10.0.0.2::inst0::INSTR",
          "TCPIP0::10.0.0.7::hislip0::INSTR"}},
        {"TCPIP?*::SOCKET", {"TCPIP0::10.0.0.7::5025::SOCKET"}},
        {"?*::INSTR{VI_ATTR_TCPIP_IS_HISLIP==VI_FALSE}",
         {"TCPIP0::10.0.0.2::inst0::INSTR", "TCPIP0::10.0.0.7::inst0::INSTR"}},
        {"TCPIP?*{VI_ATTR_TCPIP_ADDR==\"10.0.0.7\"}",
         {"TCPIP0::10.0.0.7::inst0::INSTR", "TCPIP0::10.0.0.7::hislip0::INSTR",
          "TCPIP0::10.0.0.7::5025::SOCKET"}},
        {"?*", found},
    };
    for (const auto& c : cases) {
        FindExpression expression;
        ASSERT_EQ(expression.compile(c.expression), VI_SUCCESS) << c.expression;
        // select keeps the order of the input list, so each expected list follows that order.
        EXPECT_EQ(expression.select(found), c.listed) << c.expression;
    }
}

}  // namespace
}  // namespace vantrelvisa
