// Entry points of locking: viLock and viUnlock on instrument sessions.
#include <cstring>

#include "ObjectTable.h"
#include "locks/LockSession.h"
#include "vantrelvisa/vantrelvisa.h"

using namespace vantrelvisa;

extern "C" {

ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstString requestedKey,
                ViChar accessKey[]) {
    auto object = ObjectTable::instance().find(vi);
    if (!object) return VI_ERROR_INV_OBJECT;
    if (object->kind != VisaObject::Kind::instrument) return VI_ERROR_NSUP_OPER;
    if (lockType != VI_EXCLUSIVE_LOCK && lockType != VI_SHARED_LOCK) return VI_ERROR_INV_LOCK_TYPE;
    std::string key;
    const ViStatus status = lockSession(*object->session, lockType, timeout,
                                        lockType == VI_SHARED_LOCK ? requestedKey : nullptr, key);
    // The key fits: requested keys are refused beyond VI_FIND_BUFLEN - 1 characters and
    // generated ones are shorter.
    if (status >= VI_SUCCESS && lockType == VI_SHARED_LOCK && accessKey)
        std::memcpy(accessKey, key.c_str(), key.size() + 1);
    return status;
}

ViStatus viUnlock(ViSession vi) {
    auto object = ObjectTable::instance().find(vi);
    if (!object) return VI_ERROR_INV_OBJECT;
    if (object->kind != VisaObject::Kind::instrument) return VI_ERROR_SESN_NLOCKED;
    return unlockSession(*object->session);
}

}  // extern "C"
