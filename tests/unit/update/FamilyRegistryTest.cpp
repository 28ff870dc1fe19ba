#include <gtest/gtest.h>

#include <set>
#include <string>

#include "UpdateFixture.h"
#include "platform/TextCompare.h"
#include "update/UpdateFamily.h"
#include "update/UpdateProcedures.h"

namespace kestrova::testing {
namespace {

// A registry line with a missing part would crash the dispatcher, the unit check or the
// compatibility checks only when a file of that method arrives; a method listed twice would
// hide its second family.
TEST(FamilyRegistry, EveryMethodNamesAWholeFamilyOnce) {
    std::set<std::string> methods;
    for (const UpdateMethod& entry : updateMethods()) {
        ASSERT_NE(entry.family, nullptr) << entry.method;
        const UpdateFamily& family = *entry.family;
        EXPECT_TRUE(family.name && family.run && family.unit && family.connect && family.identity)
            << entry.method;
        EXPECT_TRUE(methods.insert(toLowerAscii(entry.method)).second)
            << "listed twice: " << entry.method;
        EXPECT_EQ(familyNamed(family.name), &family) << entry.method;
    }
}

class ChooseProcedureTest : public UpdateTest {};

TEST_F(ChooseProcedureTest, TheFileMethodSelectsItsFamilyInAnyLetterCase) {
    struct Case {
        const char* method;
        const char* family;  // null: no procedure
        bool ramBased;
        const char* methodAfter;  // the header's updatemethod the procedure sees
    };
    const Case cases[] = {
        {"durnel", "durnel", false, "durnel"},
        {"DURNEL", "durnel", false, "DURNEL"},
        {"durnelRamBased", "durnel", true, "durnel"},
        {"durnelrambased", "durnel", true, "durnel"},
        {"tarvik", "tarvik", false, "tarvik"},
        {"Tarvik", "tarvik", false, "Tarvik"},
        {"pelvorandrim", nullptr, false, "pelvorandrim"},
        {"durnel ", nullptr, false, "durnel "},
        {"", nullptr, false, ""},
    };
    for (const Case& c : cases) {
        job.reset();
        job.header.updatemethod = c.method;
        const UpdateFamily* family = chooseProcedure(job);
        if (c.family) {
            ASSERT_NE(family, nullptr) << c.method;
            EXPECT_STREQ(family->name, c.family) << c.method;
        } else {
            EXPECT_EQ(family, nullptr) << c.method;
        }
        EXPECT_EQ(job.ramBased, c.ramBased) << c.method;
        EXPECT_EQ(job.header.updatemethod, c.methodAfter) << c.method;
    }
}

}  // namespace
}  // namespace kestrova::testing
