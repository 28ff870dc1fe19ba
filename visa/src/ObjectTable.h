#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Session.h"
#include "events/Event.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// Attribute values of a resource-manager session.
struct ManagerAttributes {
    uint32_t timeoutMs = 2000;
    uint32_t maxQueueLength = 50;
    uint64_t userData = 0;
    uint32_t findTimeoutMs = 0;  // how long viFindRsrc searches the network
};

// What a VISA handle refers to: a resource-manager session, an instrument session, a find
// list or an event context. Instrument sessions and find lists belong to the manager that
// opened them, event contexts to their instrument session.
struct VisaObject {
    enum class Kind { resourceManager, instrument, findList, event };
    Kind kind = Kind::resourceManager;
    ViSession manager = 0;  // owner, for instruments, find lists and event contexts

    ManagerAttributes managerAttributes;  // resource managers
    std::shared_ptr<Session> session;     // instruments
    std::vector<std::string> found;       // find lists: names not yet returned
    size_t nextFound = 0;
    std::string findNotes;                  // find lists: why a way of searching was not used
    std::vector<std::string> foundOrigins;  // find lists: how each of `found` was found
    std::shared_ptr<const Event> event;     // event contexts
};

// The process-wide table of handles. Handles are never 0 and are not reused while the
// process lives, so a stale handle gives VI_ERROR_INV_OBJECT rather than another session.
class ObjectTable {
  public:
    static ObjectTable& instance();

    ViObject add(std::shared_ptr<VisaObject> object);
    std::shared_ptr<VisaObject> find(ViObject handle) const;
    std::shared_ptr<Session> instrument(ViObject handle) const;
    bool isManager(ViObject handle) const;

    // Removes the handle and everything it owns, and what that owns. Returns the removed
    // objects so that the caller can close them outside the table's lock.
    std::vector<std::shared_ptr<VisaObject>> remove(ViObject handle);

  private:
    mutable std::mutex mutex_;
    std::map<ViObject, std::shared_ptr<VisaObject>> objects_;
    ViObject nextHandle_ = 1;
};

}  // namespace vantrelvisa
