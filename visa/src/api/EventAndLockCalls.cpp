// Locks. This library grants no locks; the calls exist so that clients which probe for
// locks work.
#include "../ObjectTable.h"
#include "vantrelvisa/vantrelvisa.h"

using namespace vantrelvisa;

extern "C" {

ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout, ViConstString requestedKey,
                ViChar accessKey[]) {
    if (!ObjectTable::instance().find(vi)) return VI_ERROR_INV_OBJECT;
    return VI_ERROR_NSUP_OPER;
}

ViStatus viUnlock(ViSession vi) {
    if (!ObjectTable::instance().find(vi)) return VI_ERROR_INV_OBJECT;
    return VI_ERROR_SESN_NLOCKED;
}

}  // extern "C"
