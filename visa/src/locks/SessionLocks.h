#pragma once

#include <string>

#include "ResourceName.h"
#include "locks/LockTable.h"

namespace vantrelvisa {

// One session's place in the process's LockTable: the resource it names and the owner
// number it holds locks under. The session's locks go with it.
class SessionLocks {
  public:
    SessionLocks() : owner_(LockTable::newOwner()) {}
    ~SessionLocks() { forget(); }
    SessionLocks(const SessionLocks&) = delete;
    SessionLocks& operator=(const SessionLocks&) = delete;

    // Sessions of one resource are those whose canonical names match, letter case ignored.
    void setResource(const ResourceName& name);
    const std::string& resource() const { return resource_; }
    LockTable::Owner owner() const { return owner_; }

    // VI_SUCCESS, or VI_ERROR_RSRC_LOCKED when another session's lock shuts this one out.
    ViStatus checkAccess() const { return LockTable::instance().checkAccess(resource_, owner_); }
    ViAccessMode state() const { return LockTable::instance().state(resource_); }
    LockCounts counts() const { return LockTable::instance().counts(resource_, owner_); }
    // Drops every lock of the session and ends its waits (the session is closing).
    void forget() { LockTable::instance().forget(resource_, owner_); }

  private:
    std::string resource_;
    LockTable::Owner owner_;
};

}  // namespace vantrelvisa
