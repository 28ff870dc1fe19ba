/*
 * Keeps the process-wide lock table behind one mutex: acquire loops over grantable, sleeping on
 * changed_ until a grant, a key mismatch, an expired deadline or a forget of the waiting owner
 * ends the loop. Release and forget lower per-owner counts and the per-resource tallies of holding
 * owners, then wake every waiter to re-check. An entry with no holders is erased by dropIfUnused
 * on refusal, release and forget. lockedResources_ counts resources with any holder, so
 * checkAccess can skip the mutex while nothing is locked.
 */
#include "locks/LockTable.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <random>

namespace vantrelvisa {
namespace {

// Keys are passed between sessions, processes and, over HiSLIP, to the device as the shared
// lock's name: unique across processes and kept short of VISA's string buffer.
constexpr size_t kMaxKeyLength = VI_FIND_BUFLEN - 1;

// Keys read vantrelvisa-, the salt in 16 hex digits, a dash and a counter: the counter keeps keys
// unique within the process, the salt tells processes apart.
std::string generateKey() {
    static std::atomic<uint64_t> counter{0};
    // 64 random bits tell a process's keys from those of every other process.
    static const uint64_t salt = [] {
        std::random_device random;
        // Two draws from random_device fill the two 32-bit halves of the salt when unsigned int is
        // 32 bits wide.
        return (static_cast<uint64_t>(random()) << 32) ^ random();
    }();
    char text[64];
    // 12 prefix characters, 16 hex digits, a dash and at most 20 decimal digits make 49
    // characters, well inside the 64-byte buffer.
    std::snprintf(text, sizeof text, "vantrelvisa-%016llx-%llu",
                  static_cast<unsigned long long>(salt),
                  static_cast<unsigned long long>(++counter));
    return text;
}

// Null and empty both mean no key, so a shared request with an empty string also gets a generated
// key.
bool noKey(const char* key) {
    return key == nullptr || *key == '\0';
}

}  // namespace

LockTable& LockTable::instance() {
    // Never destroyed: sessions still open when the process exits give their locks back from
    // the handle table's destructor, which may run after this one's would have. It lives in
    // the library's own static storage, not on the heap, so a program that unloads the library
    // loses nothing with it.
    alignas(LockTable) static unsigned char storage[sizeof(LockTable)];
    // Placement new into static storage, run once by the thread-safe initialization of a
    // function-local static; nothing ever runs the table's destructor.
    static LockTable* table = new (storage) LockTable;
    return *table;
}

LockTable::Owner LockTable::newOwner() {
    static std::atomic<Owner> next{0};
    // Pre-increment starts owners at 1, so no session gets owner 0.
    return ++next;
}

// exclusiveHolders and sharedHolders count owners, not locks, so the caller's own share is
// subtracted to count the others. Example: A and B share and A asks for exclusive: otherExclusive
// is 0 and otherShared is 1, but A shares too, so it is granted.
LockTable::Grant LockTable::grantable(const Resource& r, Owner owner, ViAccessMode type,
                                      const char* requestedKey) const {
    LockCounts mine;
    if (auto it = r.holders.find(owner); it != r.holders.end()) mine = it->second;
    const uint32_t otherExclusive = r.exclusiveHolders - (mine.exclusive > 0 ? 1 : 0);
    const uint32_t otherShared = r.sharedHolders - (mine.shared > 0 ? 1 : 0);
    if (type == VI_EXCLUSIVE_LOCK) {
        if (otherExclusive > 0) return Grant::wait;
        if (otherShared > 0 && mine.shared == 0) return Grant::wait;
        return Grant::yes;
    }
    const bool keyDiffers = !noKey(requestedKey) && r.sharedKey != requestedKey;
    // A session that already shares nests its lock whatever else is held, unless it names a
    // different key.
    if (mine.shared > 0) return keyDiffers ? Grant::badKey : Grant::yes;
    if (otherExclusive > 0) return Grant::wait;
    if (r.sharedHolders == 0) return Grant::yes;
    if (noKey(requestedKey)) return Grant::wait;  // a new key cannot join the held lock
    return keyDiffers ? Grant::badKey : Grant::yes;
}

// Each pass re-evaluates under the mutex; `waited` makes a refusal on the first pass
// VI_ERROR_RSRC_LOCKED and one after sleeping VI_ERROR_TMO.
ViStatus LockTable::acquire(const std::string& resource, Owner owner, ViAccessMode type,
                            const char* requestedKey, const Deadline& deadline, std::string& key,
                            bool& first) {
    key.clear();
    first = false;
    if (type != VI_EXCLUSIVE_LOCK && type != VI_SHARED_LOCK) return VI_ERROR_INV_LOCK_TYPE;
    if (type == VI_SHARED_LOCK && !noKey(requestedKey) && std::strlen(requestedKey) > kMaxKeyLength)
        return VI_ERROR_INV_ACCESS_KEY;
    std::unique_lock lock(mutex_);
    for (bool waited = false;; waited = true) {
        auto waiter = waiting_.find(owner);
        // A gone owner is refused even when the lock is grantable, so a closing session never
        // gains a lock.
        const bool gone = waiter != waiting_.end() && waiter->second;
        // operator[] creates a missing entry; the refusal path erases it again through
        // dropIfUnused when it has no holders.
        const Grant grant = grantable(resources_[resource], owner, type, requestedKey);
        if (grant == Grant::yes && !gone) break;
        ViStatus refusal = VI_SUCCESS;
        if (gone)
            refusal = VI_ERROR_INV_OBJECT;
        else if (grant == Grant::badKey)
            refusal = VI_ERROR_INV_ACCESS_KEY;
        else if (deadline.expired())
            refusal = waited ? VI_ERROR_TMO : VI_ERROR_RSRC_LOCKED;
        if (refusal != VI_SUCCESS) {
            if (waiter != waiting_.end()) waiting_.erase(waiter);
            dropIfUnused(resource);
            return refusal;
        }
        // try_emplace leaves in place a true flag that forget set between passes.
        waiting_.try_emplace(owner, false);
        // A finite deadline sleeps at most pollMilliseconds per pass, then loops to re-check the
        // grant and the deadline.
        if (deadline.infinite())
            changed_.wait(lock);
        else
            changed_.wait_for(lock, std::chrono::milliseconds(deadline.pollMilliseconds()));
    }
    waiting_.erase(owner);
    Resource& r = resources_[resource];
    // The resource's first holder raises lockedResources_; release and forget lower it once
    // holders is empty again.
    if (r.holders.empty()) ++lockedResources_;
    LockCounts& mine = r.holders[owner];
    if (type == VI_EXCLUSIVE_LOCK) {
        // `first` is true only when the owner had no exclusive lock, so lockSession takes the
        // device's lock once per type.
        first = mine.exclusive == 0;
        if (first) ++r.exclusiveHolders;
        ++mine.exclusive;
        return mine.exclusive > 1 ? VI_SUCCESS_NESTED_EXCLUSIVE : VI_SUCCESS;
    }
    // The first shared holder fixes the key: the requested one, or a generated one for null or
    // empty.
    if (r.sharedHolders == 0) r.sharedKey = noKey(requestedKey) ? generateKey() : requestedKey;
    first = mine.shared == 0;
    if (first) ++r.sharedHolders;
    ++mine.shared;
    key = r.sharedKey;
    return mine.shared > 1 ? VI_SUCCESS_NESTED_SHARED : VI_SUCCESS;
}

ViStatus LockTable::release(const std::string& resource, Owner owner, ViAccessMode type,
                            ViAccessMode& released, bool& last) {
    released = VI_NO_LOCK;
    last = false;
    std::lock_guard lock(mutex_);
    auto r = resources_.find(resource);
    if (r == resources_.end()) return VI_ERROR_SESN_NLOCKED;
    auto holder = r->second.holders.find(owner);
    if (holder == r->second.holders.end()) return VI_ERROR_SESN_NLOCKED;
    LockCounts& mine = holder->second;
    if (type == VI_NO_LOCK) type = mine.exclusive > 0 ? VI_EXCLUSIVE_LOCK : VI_SHARED_LOCK;
    uint32_t& count = type == VI_EXCLUSIVE_LOCK ? mine.exclusive : mine.shared;
    if (count == 0) return VI_ERROR_SESN_NLOCKED;
    released = type;
    last = --count == 0;
    if (last && type == VI_EXCLUSIVE_LOCK) --r->second.exclusiveHolders;
    // The last shared holder clears the key, so the next shared lock starts with a new one.
    if (last && type == VI_SHARED_LOCK && --r->second.sharedHolders == 0)
        r->second.sharedKey.clear();
    // Example: counts {exclusive 1, shared 2} with VI_NO_LOCK: exclusive drops to 0, last is true,
    // exclusiveHolders drops, and the status is VI_SUCCESS_NESTED_SHARED since shared locks
    // remain.
    const ViStatus status = mine.exclusive > 0 ? VI_SUCCESS_NESTED_EXCLUSIVE
                            : mine.shared > 0  ? VI_SUCCESS_NESTED_SHARED
                                               : VI_SUCCESS;
    if (mine.exclusive == 0 && mine.shared == 0) {
        r->second.holders.erase(holder);
        if (r->second.holders.empty()) --lockedResources_;
        dropIfUnused(resource);
    }
    // Every waiter wakes, since any release may let a different owner through.
    changed_.notify_all();
    return status;
}

ViStatus LockTable::checkAccess(const std::string& resource, Owner owner) const {
    // Read without the mutex, so operations cost no lock while no resource in the process is
    // locked.
    if (lockedResources_.load() == 0) return VI_SUCCESS;
    std::lock_guard lock(mutex_);
    auto r = resources_.find(resource);
    if (r == resources_.end()) return VI_SUCCESS;
    LockCounts mine;
    if (auto it = r->second.holders.find(owner); it != r->second.holders.end()) mine = it->second;
    // The same rule as grantable: an own exclusive lock passes; otherwise any exclusive holder, or
    // a shared lock this owner is not part of, shuts it out.
    if (mine.exclusive > 0) return VI_SUCCESS;
    if (r->second.exclusiveHolders > 0) return VI_ERROR_RSRC_LOCKED;
    if (r->second.sharedHolders > 0 && mine.shared == 0) return VI_ERROR_RSRC_LOCKED;
    return VI_SUCCESS;
}

ViAccessMode LockTable::state(const std::string& resource) const {
    std::lock_guard lock(mutex_);
    auto r = resources_.find(resource);
    if (r == resources_.end()) return VI_NO_LOCK;
    if (r->second.exclusiveHolders > 0) return VI_EXCLUSIVE_LOCK;
    if (r->second.sharedHolders > 0) return VI_SHARED_LOCK;
    return VI_NO_LOCK;
}

LockCounts LockTable::counts(const std::string& resource, Owner owner) const {
    std::lock_guard lock(mutex_);
    auto r = resources_.find(resource);
    if (r == resources_.end()) return {};
    auto holder = r->second.holders.find(owner);
    return holder == r->second.holders.end() ? LockCounts{} : holder->second;
}

// Marks a waiting owner gone, so its acquire returns VI_ERROR_INV_OBJECT on its next pass, and
// drops all its counts at once however deeply they nest.
void LockTable::forget(const std::string& resource, Owner owner) {
    std::lock_guard lock(mutex_);
    if (auto waiter = waiting_.find(owner); waiter != waiting_.end()) waiter->second = true;
    auto r = resources_.find(resource);
    if (r != resources_.end()) {
        auto holder = r->second.holders.find(owner);
        if (holder != r->second.holders.end()) {
            if (holder->second.exclusive > 0) --r->second.exclusiveHolders;
            if (holder->second.shared > 0 && --r->second.sharedHolders == 0)
                r->second.sharedKey.clear();
            r->second.holders.erase(holder);
            if (r->second.holders.empty()) --lockedResources_;
        }
        dropIfUnused(resource);
    }
    changed_.notify_all();
}

// Every caller holds mutex_ here.
void LockTable::dropIfUnused(const std::string& resource) {
    auto r = resources_.find(resource);
    if (r != resources_.end() && r->second.holders.empty()) resources_.erase(r);
}

}  // namespace vantrelvisa
