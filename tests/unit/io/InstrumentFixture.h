#pragma once

#include "IoFixture.h"
#include "families/durnel/DurnelInstrument.h"
#include "families/tarvik/TarvikInstrument.h"

namespace kestrova::testing {

// The fake VISA plus a scripted platform whose clock the fake also moves on read timeouts.
class InstrumentTest : public IoTest {
  protected:
    InstrumentTest() { visa.clock = &host.clock; }

    platform::Platform makePlatform() {
        platform::Platform p = host.platform();
        p.moduleLoader = &visa;
        return p;
    }

    ScriptedPlatform host;
    platform::Platform platform = makePlatform();
};

}  // namespace kestrova::testing
