/*
 * Declares the VISA scalar types, the status and attribute constants this program uses, and
 * function-pointer types for the entry points resolved from the loaded library. ViAttrState is
 * chosen by UINTPTR_MAX, so it matches the pointer width. Statuses follow VISA's sign rule: 0 is
 * success, positive values are warnings or qualified successes, and negative values are errors.
 * This is why read and setTimeout in InstrumentSession turn any positive status into 0.
 */
#pragma once

// The parts of the published VISA C interface that Kestrova calls, declared from the interface
// description: plain C calling convention, 32-bit sessions and statuses, and an attribute value
// as wide as a pointer (64 bits on LP64 platforms).

#include <cstdint>

namespace kestrova::io {

using ViStatus = std::int32_t;
using ViUInt32 = std::uint32_t;
using ViSession = std::uint32_t;
using ViObject = std::uint32_t;
using ViFindList = std::uint32_t;
using ViAttr = std::uint32_t;
using ViAccessMode = std::uint32_t;
#if UINTPTR_MAX > 0xFFFFFFFFu
using ViAttrState = std::uint64_t;
#else
using ViAttrState = std::uint32_t;
#endif

inline constexpr ViStatus kViSuccess = 0;
// A read that filled the whole buffer. It is positive, so InstrumentSession::read reports it as 0.
inline constexpr ViStatus kViSuccessMaxCount = 0x3FFF0006;
inline constexpr ViStatus kViWarnUnknownStatus = 0x3FFF0085;
// describe uses this status in place of a call when no library is loaded, so that its text falls
// back to "VISA error N".
inline constexpr ViStatus kViErrorSystem = static_cast<ViStatus>(0xBFFF0000u);
inline constexpr ViStatus kViErrorInvalidObject = static_cast<ViStatus>(0xBFFF000Eu);
inline constexpr ViStatus kViErrorResourceNotFound = static_cast<ViStatus>(0xBFFF0011u);
// When viLock returns this or kViErrorResourceLocked, open treats the unit as held by another
// client and returns errUnitInUse. Any other lock failure leaves the session open.
inline constexpr ViStatus kViErrorTimeout = static_cast<ViStatus>(0xBFFF0015u);
inline constexpr ViStatus kViErrorResourceLocked = static_cast<ViStatus>(0xBFFF000Fu);
// writeBytes returns this for a command whose length does not fit in a ViUInt32 count.
inline constexpr ViStatus kViErrorIo = static_cast<ViStatus>(0xBFFF003Eu);

// Set through viSetAttribute with the timeout in whole milliseconds, as timeoutMilliseconds clamps
// it.
inline constexpr ViAttr kViAttrTimeoutValue = 0x3FFF001A;
// viOpen is always called with this mode; any exclusive lock is taken afterwards with viLock.
inline constexpr ViAccessMode kViNoLock = 0;
// Requested with a timeout of 0, so open does not wait for another client to release the unit.
inline constexpr ViAccessMode kViExclusiveLock = 1;
// describe's buffer is one byte longer and zero-filled, so the text ends in NUL even when all 256
// bytes are written.
inline constexpr ViUInt32 kViStatusDescLength = 256;  // viStatusDesc fills up to this many bytes

extern "C" {
using ViOpenDefaultRMFn = ViStatus (*)(ViSession* resourceManager);
using ViFindRsrcFn = ViStatus (*)(ViSession session, const char* expression, ViFindList* list,
                                  ViUInt32* count, char description[256]);
using ViFindNextFn = ViStatus (*)(ViFindList list, char description[256]);
using ViOpenFn = ViStatus (*)(ViSession resourceManager, const char* resourceName,
                              ViAccessMode mode, ViUInt32 openTimeout, ViSession* session);
using ViCloseFn = ViStatus (*)(ViObject object);
using ViStatusDescFn = ViStatus (*)(ViObject object, ViStatus status, char description[256]);
using ViPrintfFn = ViStatus (*)(ViSession session, const char* format, ...);
using ViScanfFn = ViStatus (*)(ViSession session, const char* format, ...);
using ViReadFn = ViStatus (*)(ViSession session, unsigned char* buffer, ViUInt32 count,
                              ViUInt32* returnCount);
using ViWriteFn = ViStatus (*)(ViSession session, const unsigned char* buffer, ViUInt32 count,
                               ViUInt32* returnCount);
using ViSetAttributeFn = ViStatus (*)(ViObject object, ViAttr attribute, ViAttrState value);
using ViGetAttributeFn = ViStatus (*)(ViObject object, ViAttr attribute, void* value);
using ViClearFn = ViStatus (*)(ViSession session);
using ViLockFn = ViStatus (*)(ViSession session, ViAccessMode type, ViUInt32 timeout,
                              const char* requestedKey, char accessKey[256]);
using ViUnlockFn = ViStatus (*)(ViSession session);
}

}  // namespace kestrova::io
