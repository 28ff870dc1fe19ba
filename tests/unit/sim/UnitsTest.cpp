/*
 * Checks the two helpers that derive each unit's serial and listening address from the first
 * unit's value and the unit's index, with index 0 meaning the first unit itself.
 */
#include <gtest/gtest.h>

#include "sim/Units.h"

namespace kestrova::sim {
namespace {

// Worked cases: "SIM0009" + 1 carries to "SIM0010" at the same width, "SN99" + 1 widens to
// "SN100", and "ABC" with no trailing digits gets "-3" for index 2.
TEST(UnitSerial, CountsUpFromTheTrailingDigitsKeepingTheirWidth) {
    struct Case {
        const char* first;
        int index;
        const char* expected;
    };
    for (const Case& c : {Case{"SIM0001", 0, "SIM0001"}, Case{"SIM0001", 7, "SIM0008"},
                          Case{"SIM0009", 1, "SIM0010"}, Case{"SN99", 1, "SN100"},
                          Case{"ABC", 0, "ABC"}, Case{"ABC", 2, "ABC-3"}}) {
        EXPECT_EQ(unitSerial(c.first, c.index), c.expected) << c.first << " + " << c.index;
    }
}

TEST(UnitAddress, StepsThroughAddressesAndRefusesTheWildcardOrAnOverflow) {
    std::string address, error;
    ASSERT_TRUE(unitAddress("127.0.0.1", 7, address, error));
    EXPECT_EQ(address, "127.0.0.8");
    ASSERT_TRUE(unitAddress("10.0.0.255", 1, address, error));
    EXPECT_EQ(address, "10.0.1.0");
    ASSERT_TRUE(unitAddress("0.0.0.0", 0, address, error));  // one unit may listen anywhere
    EXPECT_FALSE(unitAddress("0.0.0.0", 1, address, error));
    EXPECT_FALSE(unitAddress("255.255.255.254", 1, address, error));
    EXPECT_FALSE(unitAddress("localhost", 0, address, error));
    ASSERT_TRUE(unitAddress("::1", 0, address, error));  // one unit may listen on IPv6
    EXPECT_EQ(address, "::1");
    EXPECT_FALSE(unitAddress("::1", 1, address, error));
}

}  // namespace
}  // namespace kestrova::sim
