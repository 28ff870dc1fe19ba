#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "cli/DiscoverReport.h"

namespace kestrova::cli {

struct DiscoverRequest {
    double timeoutSeconds = 1.0;  // the search, and then the identification of what it found
    bool json = false;
    bool resourcesOnly = false;
};

// Fills the identity fields from an *idn? reply "maker,model,serial,revision": false, with a
// message, when the reply lacks one of them.
bool readIdentity(const std::string& reply, DiscoveredUnit& unit);

// Lists what the loaded VISA library's viFindRsrc finds and identifies the resources, a
// bounded number at once, all by one deadline a timeout after the search. Returns the exit status:
// 0 when something was found, 1 otherwise.
int runDiscover(const DiscoverRequest& request, std::ostream& out);

}  // namespace kestrova::cli
