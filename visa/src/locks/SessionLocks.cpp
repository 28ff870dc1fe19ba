/*
 * Lower-cases the canonical resource name, so sessions differing only in letter case share one
 * LockTable entry.
 */
#include "locks/SessionLocks.h"

#include <algorithm>
#include <cctype>

namespace vantrelvisa {

void SessionLocks::setResource(const ResourceName& name) {
    resource_ = name.canonical();
    std::transform(resource_.begin(), resource_.end(), resource_.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
}

}  // namespace vantrelvisa
