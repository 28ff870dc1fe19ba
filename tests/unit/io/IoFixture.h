#pragma once

#include <gtest/gtest.h>

#include "io/VisaLibrary.h"
#include "support/FakeVisa.h"
#include "support/ScriptedPlatform.h"

namespace kestrova::testing {

// A fake VISA library wired in as the I/O layer's module loader; the fake unloads the
// library when the test ends.
class IoTest : public ::testing::Test {
  protected:
    IoTest() { io::setModuleLoader(&visa); }

    void load() { ASSERT_EQ(io::loadBackEnd(), 0); }

    FakeVisa visa;
};

}  // namespace kestrova::testing
