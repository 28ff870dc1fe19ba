#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "Deadline.h"
#include "vantrelvisa/vantrelvisa.h"

namespace vantrelvisa {

// What one session holds on one resource: how often it has locked it of each type.
struct LockCounts {
    uint32_t exclusive = 0;
    uint32_t shared = 0;
};

// The locks that the sessions of this process hold on their resources, with VISA's rules:
// - An exclusive lock is granted when no other session holds an exclusive lock and no
//   other session holds a shared lock, unless the requester shares that lock itself (it
//   then raises its shared lock to an exclusive one, and the others wait).
// - A shared lock is granted when no other session holds an exclusive lock and either no
//   session holds a shared lock or the requested key is the key of the one that is held.
//   A null key asks for a new key, generated here; a key that differs from the held one is
//   refused at once with VI_ERROR_INV_ACCESS_KEY.
// - Locks nest: each type is counted per session; VI_SUCCESS_NESTED_* tells a caller that
//   already held that type. The exclusive lock is given back before the shared one.
// - A session may operate on its resource unless another session holds an exclusive lock,
//   or sessions hold a shared lock that it is not part of.
// A request that cannot be granted waits for a change up to its deadline: VI_ERROR_TMO then,
// or VI_ERROR_RSRC_LOCKED at once when the deadline has already passed (timeout 0).
// Resources are named by their lower-cased canonical resource string; owners by numbers
// that newOwner hands out and never repeats.
class LockTable {
  public:
    using Owner = uint64_t;

    static LockTable& instance();
    static Owner newOwner();

    // Grants one lock of `type` (VI_EXCLUSIVE_LOCK or VI_SHARED_LOCK). `requestedKey` is
    // used for shared locks only (null: a new key). On success `key` is the shared lock's
    // key (empty for an exclusive lock) and `first` says whether the owner had no lock of
    // this type before.
    ViStatus acquire(const std::string& resource, Owner owner, ViAccessMode type,
                     const char* requestedKey, const Deadline& deadline, std::string& key,
                     bool& first);
    // Gives back one lock of `type`, the exclusive one first when `type` is VI_NO_LOCK.
    // `released` says which type was given back and `last` whether it was the owner's last
    // of that type; the status is VI_SUCCESS, VI_SUCCESS_NESTED_EXCLUSIVE or
    // VI_SUCCESS_NESTED_SHARED after it, or VI_ERROR_SESN_NLOCKED.
    ViStatus release(const std::string& resource, Owner owner, ViAccessMode type,
                     ViAccessMode& released, bool& last);
    // VI_SUCCESS or VI_ERROR_RSRC_LOCKED for an operation of `owner` on `resource`.
    ViStatus checkAccess(const std::string& resource, Owner owner) const;
    // VI_NO_LOCK, VI_EXCLUSIVE_LOCK or VI_SHARED_LOCK: the strongest lock held by anyone.
    ViAccessMode state(const std::string& resource) const;
    LockCounts counts(const std::string& resource, Owner owner) const;
    // The owner's session is closing: its locks go and its waits end with VI_ERROR_INV_OBJECT.
    void forget(const std::string& resource, Owner owner);

  private:
    struct Resource {
        std::map<Owner, LockCounts> holders;
        std::string sharedKey;
        uint32_t exclusiveHolders = 0;
        uint32_t sharedHolders = 0;
    };
    enum class Grant { yes, wait, badKey };

    Grant grantable(const Resource& r, Owner owner, ViAccessMode type,
                    const char* requestedKey) const;
    void dropIfUnused(const std::string& resource);

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::string, Resource> resources_;
    std::map<Owner, bool> waiting_;  // owners in a wait: whether their session went away
    // Resources with at least one lock: lets checkAccess skip the table while it is zero.
    std::atomic<size_t> lockedResources_{0};
};

}  // namespace vantrelvisa
