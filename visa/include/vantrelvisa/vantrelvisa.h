/* Public C interface of libvantrelvisa: the VISA types, constants and entry points this
 * library implements, declared from the published VISA interface. Usable from C and C++. */
#ifndef VANTRELVISA_VANTRELVISA_H
#define VANTRELVISA_VANTRELVISA_H

#include <limits.h>
#include <stdarg.h>
#include <stdint.h>

#if defined(VANTRELVISA_BUILDING) && defined(_WIN32)
/* Only while the library itself is compiled, with VANTRELVISA_BUILDING defined, do the entry
   points get an export marking; on Windows dllexport puts each one in the DLL's export table. */
#define VANTRELVISA_EXPORT __declspec(dllexport)
#elif defined(VANTRELVISA_BUILDING)
/* Elsewhere the visibility attribute keeps the entry points exported from the shared object even
   if the build hides symbols by default; programs that include this header see the macro as empty. */
#define VANTRELVISA_EXPORT __attribute__((visibility("default")))
#else
#define VANTRELVISA_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Fixed-width types from stdint.h give each Vi integer the same size on every platform, unlike int
   or long, whose widths differ between LP64 and LLP64 systems. */
typedef uint32_t ViUInt32;
typedef int32_t ViInt32;
typedef uint16_t ViUInt16;
typedef int16_t ViInt16;
typedef uint8_t ViUInt8;
typedef int8_t ViInt8;
typedef uint64_t ViUInt64;
typedef int64_t ViInt64;
typedef char ViChar;
typedef unsigned char ViByte;
/* ViBoolean is 16 bits wide, so VI_TRUE and VI_FALSE are stored in a ViUInt16, not in a C bool. */
typedef ViUInt16 ViBoolean;
/* Status is a signed 32-bit value. The error codes below have the top bit set and convert to
   negative numbers, while the success and warning codes stay positive, so a caller can test status
   < VI_SUCCESS for failure. */
typedef ViInt32 ViStatus;
/* Sessions, find lists and events are all 32-bit handles of one underlying type, which is why
   viClose and viGetAttribute can take any of them as a ViObject. */
typedef ViUInt32 ViObject;
typedef ViUInt32 ViSession;
typedef ViUInt32 ViFindList;
typedef ViUInt32 ViEvent;
typedef ViUInt32 ViAttr;
typedef ViUInt32 ViVersion;
typedef ViUInt32 ViAccessMode;
typedef ViUInt32 ViEventType;
typedef ViUInt32 ViJobId;
typedef ViUInt32 ViEventFilter;
/* Attribute values are as wide as a pointer: 64 bits on 64-bit systems, LP64 (Linux) and
   LLP64 (Windows, where long stays 32 bits) alike, 32 bits otherwise. */
#if UINTPTR_MAX > 0xFFFFFFFFu
typedef ViUInt64 ViAttrState;
/* The bus address and size types follow ViAttrState's width, so the offsets and lengths of viIn8,
   viMoveIn8 and the like are 64 bits on a 64-bit build and 32 bits otherwise. */
typedef ViUInt64 ViBusAddress;
typedef ViUInt64 ViBusSize;
#else
/* Example: with a 32-bit uintptr_t, UINTPTR_MAX is 0xFFFFFFFF, the #if test fails and these three
   types become ViUInt32; with 64-bit pointers the test passes and they are ViUInt64. */
typedef ViUInt32 ViAttrState;
typedef ViUInt32 ViBusAddress;
typedef ViUInt32 ViBusSize;
#endif
/* ViBusAddress64 is 64 bits on every build, so the *Ex operations take a full 64-bit offset even
   where ViBusAddress is only 32 bits. */
typedef ViUInt64 ViBusAddress64;
/* Data passed as ViConstBuf goes to the library (viWrite, viBufWrite, viSScanf); ViBuf and ViPBuf
   mark caller storage that the library fills (viRead, viSPrintf). */
typedef ViByte* ViBuf;
typedef const ViByte* ViConstBuf;
typedef ViByte* ViPBuf;
/* ViString and ViRsrc are mutable char pointers. The Const variants are what the resource-name and
   format parameters take, so string literals can be passed to them. */
typedef ViChar* ViString;
typedef const ViChar* ViConstString;
typedef ViChar* ViRsrc;
typedef const ViChar* ViConstRsrc;
typedef ViChar* ViKeyId;
typedef ViChar* ViAccessKey;
/* Pointer typedefs for out-parameters: the result is stored through them, for example the new
   session through viOpen's ViPSession. */
typedef ViSession* ViPSession;
typedef ViFindList* ViPFindList;
typedef ViUInt32* ViPUInt32;
typedef ViUInt16* ViPUInt16;
typedef ViUInt8* ViPUInt8;
typedef ViInt16* ViPInt16;
/* The A-prefixed names stand for arrays of several elements, such as viPxiReserveTriggers'
   trigBuses or viMoveIn16's buf16. The P-prefixed ones point to a single value. In C both are
   plain pointers. */
typedef ViInt16* ViAInt16;
typedef ViUInt64* ViPUInt64;
typedef ViUInt8* ViAUInt8;
typedef ViUInt16* ViAUInt16;
typedef ViUInt32* ViAUInt32;
typedef ViUInt64* ViAUInt64;
typedef void* ViAddr;
typedef ViAddr* ViPAddr;
typedef ViBusAddress* ViPBusAddress;
typedef ViBusAddress64* ViPBusAddress64;
typedef ViJobId* ViPJobId;
typedef ViEventType* ViPEventType;
typedef ViEvent* ViPEvent;
typedef void* ViPAttrState;
/* ViVAList is the C va_list itself. The viV* functions take a list that the caller started with
   va_start, and the caller ends it with va_end after the call returns. */
typedef va_list ViVAList;
typedef void* ViAddr;
typedef ViAddr* ViPAddr;
typedef ViJobId* ViPJobId;

/* VI_NULL is a plain 0, so it works as a null pointer and also as a zero handle, job id or
   attribute value. */
#define VI_NULL 0
/* These are the values for ViBoolean parameters and attributes, written as untyped ints that
   convert to its ViUInt16. */
#define VI_TRUE 1
#define VI_FALSE 0
/* This is the character count, including the terminating NUL, that the desc[] arrays of
   viFindRsrc, viFindNext and viStatusDesc must hold. Those functions take no length parameter, so
   the caller's array needs at least this many chars. */
#define VI_FIND_BUFLEN 256

/* Completion and warning codes */
#define VI_SUCCESS ((ViStatus)0)
/* Qualified completions and warnings are positive, so a test for status < VI_SUCCESS counts each
   of them, VI_SUCCESS_MAX_CNT and the VI_WARN_* codes included, as success; compare for equality
   to tell them apart. */
#define VI_SUCCESS_EVENT_EN ((ViStatus)0x3FFF0002)
#define VI_SUCCESS_EVENT_DIS ((ViStatus)0x3FFF0003)
#define VI_SUCCESS_QUEUE_EMPTY ((ViStatus)0x3FFF0004)
#define VI_SUCCESS_TERM_CHAR ((ViStatus)0x3FFF0005)
#define VI_SUCCESS_MAX_CNT ((ViStatus)0x3FFF0006)
#define VI_SUCCESS_DEV_NPRESENT ((ViStatus)0x3FFF007D)
#define VI_SUCCESS_QUEUE_NEMPTY ((ViStatus)0x3FFF0080)
#define VI_SUCCESS_NCHAIN ((ViStatus)0x3FFF0098)
#define VI_SUCCESS_NESTED_SHARED ((ViStatus)0x3FFF0099)
#define VI_SUCCESS_NESTED_EXCLUSIVE ((ViStatus)0x3FFF009A)
#define VI_SUCCESS_SYNC ((ViStatus)0x3FFF009B)
#define VI_WARN_QUEUE_OVERFLOW ((ViStatus)0x3FFF000C)
#define VI_WARN_CONFIG_NLOADED ((ViStatus)0x3FFF0077)
#define VI_WARN_NULL_OBJECT ((ViStatus)0x3FFF0082)
#define VI_WARN_NSUP_ATTR_STATE ((ViStatus)0x3FFF0084)
#define VI_WARN_UNKNOWN_STATUS ((ViStatus)0x3FFF0085)
#define VI_WARN_NSUP_BUF ((ViStatus)0x3FFF0088)

/* Error codes */
#define VI_ERROR_SYSTEM_ERROR ((ViStatus)0xBFFF0000)
/* Every error code here has the upper half 0xBFFF, and its top bit makes the ViStatus negative;
   viStatusDesc gives the text for a code. */
#define VI_ERROR_INV_OBJECT ((ViStatus)0xBFFF000E)
#define VI_ERROR_RSRC_LOCKED ((ViStatus)0xBFFF000F)
#define VI_ERROR_INV_EXPR ((ViStatus)0xBFFF0010)
#define VI_ERROR_RSRC_NFOUND ((ViStatus)0xBFFF0011)
#define VI_ERROR_INV_RSRC_NAME ((ViStatus)0xBFFF0012)
#define VI_ERROR_INV_ACC_MODE ((ViStatus)0xBFFF0013)
#define VI_ERROR_TMO ((ViStatus)0xBFFF0015)
#define VI_ERROR_CLOSING_FAILED ((ViStatus)0xBFFF0016)
#define VI_ERROR_NSUP_ATTR ((ViStatus)0xBFFF001D)
#define VI_ERROR_NSUP_ATTR_STATE ((ViStatus)0xBFFF001E)
#define VI_ERROR_ATTR_READONLY ((ViStatus)0xBFFF001F)
#define VI_ERROR_INV_DEGREE ((ViStatus)0xBFFF001B)
#define VI_ERROR_INV_JOB_ID ((ViStatus)0xBFFF001C)
#define VI_ERROR_INV_LOCK_TYPE ((ViStatus)0xBFFF0020)
#define VI_ERROR_INV_ACCESS_KEY ((ViStatus)0xBFFF0021)
#define VI_ERROR_INV_EVENT ((ViStatus)0xBFFF0026)
#define VI_ERROR_INV_MECH ((ViStatus)0xBFFF0027)
#define VI_ERROR_HNDLR_NINSTALLED ((ViStatus)0xBFFF0028)
#define VI_ERROR_INV_HNDLR_REF ((ViStatus)0xBFFF0029)
#define VI_ERROR_INV_CONTEXT ((ViStatus)0xBFFF002A)
#define VI_ERROR_QUEUE_OVERFLOW ((ViStatus)0xBFFF002D)
#define VI_ERROR_NENABLED ((ViStatus)0xBFFF002F)
#define VI_ERROR_ABORT ((ViStatus)0xBFFF0030)
#define VI_ERROR_OUTP_PROT_VIOL ((ViStatus)0xBFFF0036)
#define VI_ERROR_INP_PROT_VIOL ((ViStatus)0xBFFF0037)
#define VI_ERROR_INV_SETUP ((ViStatus)0xBFFF003A)
#define VI_ERROR_ALLOC ((ViStatus)0xBFFF003C)
#define VI_ERROR_INV_MASK ((ViStatus)0xBFFF003D)
#define VI_ERROR_IO ((ViStatus)0xBFFF003E)
#define VI_ERROR_INV_FMT ((ViStatus)0xBFFF003F)
#define VI_ERROR_NSUP_FMT ((ViStatus)0xBFFF0041)
#define VI_ERROR_NLISTENERS ((ViStatus)0xBFFF005F)
#define VI_ERROR_NCIC ((ViStatus)0xBFFF0060)
#define VI_ERROR_NSUP_OPER ((ViStatus)0xBFFF0067)
#define VI_ERROR_RSRC_BUSY ((ViStatus)0xBFFF0072)
#define VI_ERROR_INV_PARAMETER ((ViStatus)0xBFFF0078)
#define VI_ERROR_INV_PROT ((ViStatus)0xBFFF0079)
#define VI_ERROR_NIMPL_OPER ((ViStatus)0xBFFF0081)
#define VI_ERROR_INV_LENGTH ((ViStatus)0xBFFF0083)
#define VI_ERROR_INV_MODE ((ViStatus)0xBFFF0091)
#define VI_ERROR_SESN_NLOCKED ((ViStatus)0xBFFF009C)
#define VI_ERROR_LIBRARY_NFOUND ((ViStatus)0xBFFF009E)
#define VI_ERROR_INTF_NUM_NCONFIG ((ViStatus)0xBFFF00A5)
#define VI_ERROR_FILE_ACCESS ((ViStatus)0xBFFF00A1)
#define VI_ERROR_FILE_IO ((ViStatus)0xBFFF00A2)
#define VI_ERROR_CONN_LOST ((ViStatus)0xBFFF00A6)

/* Attributes */
#define VI_ATTR_RSRC_CLASS 0xBFFF0001UL
/* Attribute identifiers for viGetAttribute and viSetAttribute. The UL suffix makes each one an
   unsigned long constant, so it converts to ViAttr without a sign change. */
#define VI_ATTR_RSRC_NAME 0xBFFF0002UL
#define VI_ATTR_RSRC_IMPL_VERSION 0x3FFF0003UL
#define VI_ATTR_RSRC_LOCK_STATE 0x3FFF0004UL
#define VI_ATTR_MAX_QUEUE_LENGTH 0x3FFF0005UL
#define VI_ATTR_USER_DATA_32 0x3FFF0007UL
#define VI_ATTR_USER_DATA_64 0x3FFF000AUL
#define VI_ATTR_SEND_END_EN 0x3FFF0016UL
#define VI_ATTR_TERMCHAR 0x3FFF0018UL
/* VI_ATTR_TMO_VALUE is a time in milliseconds; VI_TMO_IMMEDIATE and VI_TMO_INFINITE below are its
   two special values. */
#define VI_ATTR_TMO_VALUE 0x3FFF001AUL
#define VI_ATTR_IO_PROT 0x3FFF001CUL
#define VI_ATTR_DMA_ALLOW_EN 0x3FFF001EUL
#define VI_ATTR_RD_BUF_OPER_MODE 0x3FFF002AUL
/* The RD and WR buffer sizes are the ones that viSetBuf changes for the formatted I/O buffers. */
#define VI_ATTR_RD_BUF_SIZE 0x3FFF002BUL
#define VI_ATTR_WR_BUF_OPER_MODE 0x3FFF002DUL
#define VI_ATTR_WR_BUF_SIZE 0x3FFF002EUL
#define VI_ATTR_SUPPRESS_END_EN 0x3FFF0036UL
#define VI_ATTR_TERMCHAR_EN 0x3FFF0038UL
#define VI_ATTR_MANF_NAME 0xBFFF0072UL
#define VI_ATTR_MODEL_NAME 0xBFFF0077UL
#define VI_ATTR_MANF_ID 0x3FFF00D9UL
#define VI_ATTR_MODEL_CODE 0x3FFF00DFUL
#define VI_ATTR_INTF_INST_NAME 0xBFFF00E9UL
#define VI_ATTR_RSRC_SPEC_VERSION 0x3FFF0170UL
/* VI_ATTR_INTF_TYPE reads back one of the VI_INTF_* numbers below, the same numbers that
   viParseRsrc stores in intfType. */
#define VI_ATTR_INTF_TYPE 0x3FFF0171UL
#define VI_ATTR_GPIB_PRIMARY_ADDR 0x3FFF0172UL
#define VI_ATTR_GPIB_SECONDARY_ADDR 0x3FFF0173UL
#define VI_ATTR_RSRC_MANF_NAME 0xBFFF0174UL
#define VI_ATTR_RSRC_MANF_ID 0x3FFF0175UL
#define VI_ATTR_INTF_NUM 0x3FFF0176UL
#define VI_ATTR_FILE_APPEND_EN 0x3FFF0192UL
#define VI_ATTR_TCPIP_ADDR 0xBFFF0195UL
#define VI_ATTR_TCPIP_HOSTNAME 0xBFFF0196UL
#define VI_ATTR_TCPIP_PORT 0x3FFF0197UL
#define VI_ATTR_TCPIP_DEVICE_NAME 0xBFFF0199UL
#define VI_ATTR_TCPIP_NODELAY 0x3FFF019AUL
#define VI_ATTR_TCPIP_KEEPALIVE 0x3FFF019BUL
#define VI_ATTR_4882_COMPLIANT 0x3FFF019FUL
#define VI_ATTR_USB_SERIAL_NUM 0xBFFF01A0UL
#define VI_ATTR_USB_INTFC_NUM 0x3FFF01A1UL
#define VI_ATTR_USB_PROTOCOL 0x3FFF01A7UL
#define VI_ATTR_TCPIP_HISLIP_OVERLAP_EN 0x3FFF0300UL
#define VI_ATTR_TCPIP_HISLIP_VERSION 0x3FFF0301UL
#define VI_ATTR_TCPIP_HISLIP_MAX_MESSAGE_KB 0x3FFF0302UL
#define VI_ATTR_TCPIP_IS_HISLIP 0x3FFF0303UL
/* Attributes of event objects */
#define VI_ATTR_JOB_ID 0x3FFF4006UL
/* Event attributes are read with viGetAttribute on the ViEvent context that a handler receives or
   viWaitOnEvent returns, not on the session. */
#define VI_ATTR_EVENT_TYPE 0x3FFF4010UL
#define VI_ATTR_RECV_TRIG_ID 0x3FFF4012UL
#define VI_ATTR_STATUS 0x3FFF4025UL
/* RET_COUNT_32 and RET_COUNT_64 report the transferred count of a completion in two widths;
   VI_ATTR_RET_COUNT below picks one by the width of long. */
#define VI_ATTR_RET_COUNT_32 0x3FFF4026UL
#define VI_ATTR_BUFFER 0x3FFF4027UL
#define VI_ATTR_RET_COUNT_64 0x3FFF4028UL
#define VI_ATTR_OPER_NAME 0xBFFF4042UL
#if LONG_MAX > 0x7FFFFFFFL
/* Example: on 64-bit Linux long is 64 bits, LONG_MAX exceeds 0x7FFFFFFF and the _64 attribute is
   chosen; on 64-bit Windows long stays 32 bits, so the _32 one is chosen even though ViAttrState
   is 64 bits there. */
#define VI_ATTR_RET_COUNT VI_ATTR_RET_COUNT_64
#else
#define VI_ATTR_RET_COUNT VI_ATTR_RET_COUNT_32
#endif
/* This library's own: how long viFindRsrc searches the network, in milliseconds (resource
   manager, ViUInt32, read-write; default 1000 or the VANTRELVISA_FIND_TIMEOUT_MS variable). */
#define VI_VANTREL_ATTR_FIND_TMO_VALUE 0x3FFF8001UL
/* This library's own, of a find list: why a way of searching was not used (for example that
   Avahi is missing), or an empty string (read-only). */
#define VI_VANTREL_ATTR_FIND_NOTES 0xBFFF8002UL
/* This library's own, of a find list: how the name viFindRsrc or viFindNext returned last was
   found, one line per way: "broadcast port=CORE" (VXI-11 portmapper broadcast, CORE the core
   channel's port) or "mdns service=TYPE host=NAME port=PORT" (DNS-SD); empty when it is not
   a LAN resource (read-only). */
#define VI_VANTREL_ATTR_FIND_ORIGIN 0xBFFF8003UL
/* This library's own, of a resource manager: the full path of the VISA installed on the
   machine that this library passes the resources it does not serve to (on Windows: GPIB, USB
   and every other bus but LAN), or an empty string when there is none (read-only). */
#define VI_VANTREL_ATTR_INSTALLED_VISA 0xBFFF8004UL

/* Interface types */
#define VI_INTF_GPIB 1
/* Interface numbers, stored in a ViUInt16 by viParseRsrc and viParseRsrcEx and read from
   VI_ATTR_INTF_TYPE; they are choices, not bits. */
#define VI_INTF_VXI 2
#define VI_INTF_GPIB_VXI 3
#define VI_INTF_ASRL 4
#define VI_INTF_PXI 5
#define VI_INTF_TCPIP 6
#define VI_INTF_USB 7

/* Other values */
#define VI_TMO_IMMEDIATE 0UL
/* VI_TMO_INFINITE is the largest ViUInt32, 4294967295. As a timeout it means wait without a limit,
   while 0 (VI_TMO_IMMEDIATE) means do not wait at all. */
#define VI_TMO_INFINITE 0xFFFFFFFFUL
/* These are the access modes for viOpen and the lock types for viLock. The values are bits, so
   VI_EXCLUSIVE_LOCK | VI_LOAD_CONFIG gives 5, which opens a session locked and with its configured
   attribute values. */
#define VI_NO_LOCK 0
#define VI_EXCLUSIVE_LOCK 1
#define VI_SHARED_LOCK 2
#define VI_LOAD_CONFIG 4
/* VI_NO_SEC_ADDR is 0xFFFF, the largest ViUInt16; it is passed as viGpibPassControl's secAddr when
   the device has no secondary address. */
#define VI_NO_SEC_ADDR 0xFFFF
/* These are the modes for viGpibControlREN, numbered 0 to 6. Each call takes exactly one of them,
   since they are not bits to combine. */
#define VI_GPIB_REN_DEASSERT 0
#define VI_GPIB_REN_ASSERT 1
#define VI_GPIB_REN_DEASSERT_GTL 2
#define VI_GPIB_REN_ASSERT_ADDRESS 3
#define VI_GPIB_REN_ASSERT_LLO 4
#define VI_GPIB_REN_ASSERT_ADDRESS_LLO 5
#define VI_GPIB_REN_ADDRESS_GTL 6
/* VI_PROT_NORMAL is a protocol argument of viAssertTrigger and a value of VI_ATTR_IO_PROT. */
#define VI_PROT_NORMAL 1
/* These are the values of VI_ATTR_RD_BUF_OPER_MODE and VI_ATTR_WR_BUF_OPER_MODE. They are numbered
   choices from 1 to 3, and each one sets when a formatted buffer is flushed. */
#define VI_FLUSH_ON_ACCESS 1
#define VI_FLUSH_WHEN_FULL 2
#define VI_FLUSH_DISABLE 3
/* The buffer masks for viSetBuf and viFlush are distinct bits from 1 to 128, so they combine with
   |. For example, VI_READ_BUF | VI_WRITE_BUF is 3 and names both buffers, and every mask fits the
   ViUInt16 parameter. */
#define VI_READ_BUF 1
#define VI_WRITE_BUF 2
#define VI_READ_BUF_DISCARD 4
#define VI_WRITE_BUF_DISCARD 8
#define VI_IO_IN_BUF 16
#define VI_IO_OUT_BUF 32
#define VI_IO_IN_BUF_DISCARD 64
#define VI_IO_OUT_BUF_DISCARD 128

/* Events and their mechanisms */
#define VI_EVENT_IO_COMPLETION 0x3FFF2009UL
/* These event types are used with viEnableEvent, viWaitOnEvent and handler installation.
   VI_ALL_ENABLED_EVENTS stands for every enabled type in viDisableEvent and viDiscardEvents. */
#define VI_EVENT_TRIG 0xBFFF200AUL
#define VI_EVENT_SERVICE_REQ 0x3FFF200BUL
#define VI_EVENT_CLEAR 0x3FFF200DUL
#define VI_EVENT_EXCEPTION 0xBFFF200EUL
#define VI_EVENT_GPIB_CIC 0x3FFF2012UL
#define VI_EVENT_GPIB_TALK 0x3FFF2013UL
#define VI_EVENT_GPIB_LISTEN 0x3FFF2014UL
#define VI_EVENT_TCPIP_CONNECT 0x3FFF2036UL
#define VI_EVENT_USB_INTR 0x3FFF2037UL
#define VI_ALL_ENABLED_EVENTS 0x3FFF7FFFUL
/* Mechanisms are bits of a ViUInt16, so VI_QUEUE | VI_HNDLR is 3. VI_ALL_MECH sets all sixteen
   bits and so names every mechanism at once. */
#define VI_QUEUE 1
#define VI_HNDLR 2
#define VI_SUSPEND_HNDLR 4
#define VI_ALL_MECH 0xFFFF
/* VI_ANY_HNDLR is 0, like a null handler pointer; it is the handler value that viUninstallHandler
   takes to match every handler of the event type. */
#define VI_ANY_HNDLR 0
#define VI_NULL_JOB 0

/* Resource manager and resources */
VANTRELVISA_EXPORT ViStatus viOpenDefaultRM(ViPSession vi);
/* Calls start with viOpenDefaultRM, whose resource manager session is the sesn of viFindRsrc and
   viOpen. viFindRsrc stores the match count in retCnt, the first name in desc and a find list in
   vi; viFindNext reads from that list and viClose releases it. */
VANTRELVISA_EXPORT ViStatus viFindRsrc(ViSession sesn, ViConstString expr, ViPFindList vi,
                                       ViPUInt32 retCnt, ViChar desc[]);
/* viFindNext advances the same find list, so reading VI_VANTREL_ATTR_FIND_ORIGIN between calls
   gives the origin of the name each call just stored in desc. */
VANTRELVISA_EXPORT ViStatus viFindNext(ViFindList vi, ViChar desc[]);
/* viParseRsrc yields only the interface type and number. viParseRsrcEx also fills three caller
   arrays, each sized like the desc buffers (VI_FIND_BUFLEN). */
VANTRELVISA_EXPORT ViStatus viParseRsrc(ViSession rmSesn, ViConstRsrc rsrcName, ViPUInt16 intfType,
                                        ViPUInt16 intfNum);
VANTRELVISA_EXPORT ViStatus viParseRsrcEx(ViSession rmSesn, ViConstRsrc rsrcName,
                                          ViPUInt16 intfType, ViPUInt16 intfNum, ViChar rsrcClass[],
                                          ViChar expandedUnaliasedName[], ViChar aliasIfExists[]);
/* mode takes the access-mode bits above, and timeout is the milliseconds to wait for a lock when
   one is requested; the new session handle is stored through vi. */
VANTRELVISA_EXPORT ViStatus viOpen(ViSession sesn, ViConstRsrc name, ViAccessMode mode,
                                   ViUInt32 timeout, ViPSession vi);
/* viClose takes a ViObject, so it closes sessions, find lists and event contexts alike, because
   all of them are ViUInt32 handles. */
VANTRELVISA_EXPORT ViStatus viClose(ViObject vi);

/* Attributes and status texts */
VANTRELVISA_EXPORT ViStatus viSetAttribute(ViObject vi, ViAttr attrName, ViAttrState attrValue);
/* viSetAttribute passes the value itself as a pointer-wide ViAttrState. viGetAttribute writes
   through attrValue, so its pointee must have the attribute's own type, such as a ViUInt32 for
   VI_ATTR_TMO_VALUE or a char array for VI_ATTR_RSRC_NAME. */
VANTRELVISA_EXPORT ViStatus viGetAttribute(ViObject vi, ViAttr attrName, void* attrValue);
VANTRELVISA_EXPORT ViStatus viStatusDesc(ViObject vi, ViStatus status, ViChar desc[]);

/* Basic I/O */
VANTRELVISA_EXPORT ViStatus viRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
/* viRead and viWrite store the number of bytes actually moved in retCnt, which can be less than
   cnt; the returned status tells why a read stopped. */
VANTRELVISA_EXPORT ViStatus viWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
VANTRELVISA_EXPORT ViStatus viClear(ViSession vi);
/* viReadSTB stores the status byte in a ViUInt16, and only the low eight bits carry it. */
VANTRELVISA_EXPORT ViStatus viReadSTB(ViSession vi, ViPUInt16 status);
VANTRELVISA_EXPORT ViStatus viAssertTrigger(ViSession vi, ViUInt16 protocol);
/* viTerminate takes a ViObject and the job id that an asynchronous call stored, and it names that
   job to stop. */
VANTRELVISA_EXPORT ViStatus viTerminate(ViObject vi, ViUInt16 degree, ViJobId jobId);
/* The file variants move cnt bytes between the session and the named file; VI_ATTR_FILE_APPEND_EN
   decides whether viReadToFile appends to the file or replaces it. */
VANTRELVISA_EXPORT ViStatus viReadToFile(ViSession vi, ViConstString filename, ViUInt32 cnt,
                                         ViPUInt32 retCnt);
VANTRELVISA_EXPORT ViStatus viWriteFromFile(ViSession vi, ViConstString filename, ViUInt32 cnt,
                                            ViPUInt32 retCnt);

/* Formatted I/O buffers */
VANTRELVISA_EXPORT ViStatus viSetBuf(ViSession vi, ViUInt16 mask, ViUInt32 size);
/* viFlush empties the formatted I/O buffers chosen by the mask bits above. viBufRead and
   viBufWrite go through those buffers, unlike viRead and viWrite. */
VANTRELVISA_EXPORT ViStatus viFlush(ViSession vi, ViUInt16 mask);
VANTRELVISA_EXPORT ViStatus viBufRead(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPUInt32 retCnt);
VANTRELVISA_EXPORT ViStatus viBufWrite(ViSession vi, ViConstBuf buf, ViUInt32 cnt,
                                       ViPUInt32 retCnt);

/* Formatted I/O */
VANTRELVISA_EXPORT ViStatus viPrintf(ViSession vi, ViConstString writeFmt, ...);
/* Each viV* form takes the arguments of its variadic twin as one va_list, for wrappers that
   forward their own arguments; viQueryf writes with writeFmt and then reads with readFmt. */
VANTRELVISA_EXPORT ViStatus viVPrintf(ViSession vi, ViConstString writeFmt, ViVAList params);
VANTRELVISA_EXPORT ViStatus viScanf(ViSession vi, ViConstString readFmt, ...);
VANTRELVISA_EXPORT ViStatus viVScanf(ViSession vi, ViConstString readFmt, ViVAList params);
VANTRELVISA_EXPORT ViStatus viQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt,
                                     ...);
VANTRELVISA_EXPORT ViStatus viVQueryf(ViSession vi, ViConstString writeFmt, ViConstString readFmt,
                                      ViVAList params);
/* viSPrintf formats into buf instead of the device, and it has no length parameter, so buf must be
   large enough for the whole result. viSScanf parses buf instead of reading from the device. */
VANTRELVISA_EXPORT ViStatus viSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt, ...);
VANTRELVISA_EXPORT ViStatus viVSPrintf(ViSession vi, ViPBuf buf, ViConstString writeFmt,
                                       ViVAList params);
VANTRELVISA_EXPORT ViStatus viSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt, ...);
VANTRELVISA_EXPORT ViStatus viVSScanf(ViSession vi, ViConstBuf buf, ViConstString readFmt,
                                      ViVAList params);

/* An event handler: called on a thread of the library with an event context that is closed
   when it returns; VI_SUCCESS_NCHAIN stops the calls of handlers installed before it. */
typedef ViStatus (*ViHndlr)(ViSession vi, ViEventType eventType, ViEvent event, ViAddr userHandle);

/* Locks: exclusive and shared (with an access key), nested, within the process and on the
 * wire where the protocol has locks (VXI-11: exclusive; HiSLIP: both). */
VANTRELVISA_EXPORT ViStatus viLock(ViSession vi, ViAccessMode lockType, ViUInt32 timeout,
                                   ViConstString requestedKey, ViChar accessKey[]);
/* accessKey receives the key of a shared lock, and other sessions pass that key as requestedKey to
   share the lock; locks nest, so each successful viLock needs its own viUnlock. */
VANTRELVISA_EXPORT ViStatus viUnlock(ViSession vi);

/* Events: service requests and I/O completions, queued or passed to handlers. */
VANTRELVISA_EXPORT ViStatus viEnableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism,
                                          ViEventFilter context);
/* With the VI_HNDLR mechanism, a handler has to be installed with viInstallHandler before
   viEnableEvent; with VI_QUEUE, events collect until viWaitOnEvent takes them. */
VANTRELVISA_EXPORT ViStatus viDisableEvent(ViSession vi, ViEventType eventType, ViUInt16 mechanism);
VANTRELVISA_EXPORT ViStatus viDiscardEvents(ViSession vi, ViEventType eventType,
                                            ViUInt16 mechanism);
/* viWaitOnEvent returns an event context through outContext, and the caller closes it with
   viClose; VI_TMO_IMMEDIATE as timeout only checks the queue. */
VANTRELVISA_EXPORT ViStatus viWaitOnEvent(ViSession vi, ViEventType inEventType, ViUInt32 timeout,
                                          ViPEventType outEventType, ViPEvent outContext);
/* The handlers of one event type are called newest first, so VI_SUCCESS_NCHAIN returned by one
   handler skips the ones installed earlier. */
VANTRELVISA_EXPORT ViStatus viInstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler,
                                             ViAddr userHandle);
/* viUninstallHandler matches on both the handler and userHandle, so the same pair given to
   viInstallHandler has to be passed back. */
VANTRELVISA_EXPORT ViStatus viUninstallHandler(ViSession vi, ViEventType eventType, ViHndlr handler,
                                               ViAddr userHandle);

/* Asynchronous I/O: the transfer runs on a thread of the library and ends with a
   VI_EVENT_IO_COMPLETION event that names its job. */
VANTRELVISA_EXPORT ViStatus viReadAsync(ViSession vi, ViPBuf buf, ViUInt32 cnt, ViPJobId jobId);
/* buf must stay valid, and untouched by the caller, until the completion event for jobId arrives,
   because the transfer keeps running after the call returns; the byte count then comes from
   VI_ATTR_RET_COUNT of that event. */
VANTRELVISA_EXPORT ViStatus viWriteAsync(ViSession vi, ViConstBuf buf, ViUInt32 cnt,
                                         ViPJobId jobId);

/* GPIB bus control (GPIB sessions) */
VANTRELVISA_EXPORT ViStatus viGpibControlREN(ViSession vi, ViUInt16 mode);
/* viGpibCommand sends cmd as bus command bytes rather than device data and stores the count sent
   in retCnt. */
VANTRELVISA_EXPORT ViStatus viGpibControlATN(ViSession vi, ViUInt16 mode);
VANTRELVISA_EXPORT ViStatus viGpibSendIFC(ViSession vi);
VANTRELVISA_EXPORT ViStatus viGpibCommand(ViSession vi, ViConstBuf cmd, ViUInt32 cnt,
                                          ViPUInt32 retCnt);
VANTRELVISA_EXPORT ViStatus viGpibPassControl(ViSession vi, ViUInt16 primAddr, ViUInt16 secAddr);

/* USB control transfers (USB INSTR sessions) */
VANTRELVISA_EXPORT ViStatus viUsbControlOut(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest,
                                            ViUInt16 wValue, ViUInt16 wIndex, ViUInt16 wLength,
                                            ViConstBuf buf);
/* The parameters mirror a USB setup packet. For viUsbControlIn, wLength bounds the bytes read into
   buf, and retCnt receives how many arrived, at most 65535. */
VANTRELVISA_EXPORT ViStatus viUsbControlIn(ViSession vi, ViInt16 bmRequestType, ViInt16 bRequest,
                                           ViUInt16 wValue, ViUInt16 wIndex, ViUInt16 wLength,
                                           ViPBuf buf, ViPUInt16 retCnt);

/* Interface signals and VXI commands: no interface of this library has them. */
VANTRELVISA_EXPORT ViStatus viAssertUtilSignal(ViSession vi, ViUInt16 line);
VANTRELVISA_EXPORT ViStatus viAssertIntrSignal(ViSession vi, ViInt16 mode, ViUInt32 statusID);
VANTRELVISA_EXPORT ViStatus viVxiCommandQuery(ViSession vi, ViUInt16 mode, ViUInt32 cmd,
                                              ViPUInt32 response);
VANTRELVISA_EXPORT ViStatus viMapTrigger(ViSession vi, ViInt16 trigSrc, ViInt16 trigDest,
                                         ViUInt16 mode);
VANTRELVISA_EXPORT ViStatus viUnmapTrigger(ViSession vi, ViInt16 trigSrc, ViInt16 trigDest);
VANTRELVISA_EXPORT ViStatus viPxiReserveTriggers(ViSession vi, ViInt16 cnt, ViAInt16 trigBuses,
                                                 ViAInt16 trigLines, ViPInt16 failureIndex);

/* Register-based and memory operations: every session is message-based, so these answer
 * VI_ERROR_NSUP_OPER (VI_ERROR_INV_OBJECT for an unknown handle); viPeek* store 0 and
 * viPoke* do nothing, as they return no status. */
VANTRELVISA_EXPORT ViStatus viIn8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViPUInt8 val8);
/* The plain variants take a pointer-wide ViBusAddress offset, while the Ex variants take a
   ViBusAddress64 on every build; the 8, 16, 32 or 64 in a name is the width of each element. */
VANTRELVISA_EXPORT ViStatus viIn16(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                   ViPUInt16 val16);
VANTRELVISA_EXPORT ViStatus viIn32(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                   ViPUInt32 val32);
VANTRELVISA_EXPORT ViStatus viIn64(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                   ViPUInt64 val64);
VANTRELVISA_EXPORT ViStatus viIn8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                    ViPUInt8 val8);
VANTRELVISA_EXPORT ViStatus viIn16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                     ViPUInt16 val16);
VANTRELVISA_EXPORT ViStatus viIn32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                     ViPUInt32 val32);
VANTRELVISA_EXPORT ViStatus viIn64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                     ViPUInt64 val64);
VANTRELVISA_EXPORT ViStatus viOut8(ViSession vi, ViUInt16 space, ViBusAddress offset, ViUInt8 val8);
VANTRELVISA_EXPORT ViStatus viOut16(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                    ViUInt16 val16);
VANTRELVISA_EXPORT ViStatus viOut32(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                    ViUInt32 val32);
VANTRELVISA_EXPORT ViStatus viOut64(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                    ViUInt64 val64);
VANTRELVISA_EXPORT ViStatus viOut8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                     ViUInt8 val8);
VANTRELVISA_EXPORT ViStatus viOut16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                      ViUInt16 val16);
VANTRELVISA_EXPORT ViStatus viOut32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                      ViUInt32 val32);
VANTRELVISA_EXPORT ViStatus viOut64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                      ViUInt64 val64);
/* The viMoveIn and viMoveOut calls count length in elements, not bytes; for example, viMoveIn16
   with length 4 covers four ViUInt16 values, that is 8 bytes of buf16. */
VANTRELVISA_EXPORT ViStatus viMoveIn8(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                      ViBusSize length, ViAUInt8 buf8);
VANTRELVISA_EXPORT ViStatus viMoveIn16(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                       ViBusSize length, ViAUInt16 buf16);
VANTRELVISA_EXPORT ViStatus viMoveIn32(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                       ViBusSize length, ViAUInt32 buf32);
VANTRELVISA_EXPORT ViStatus viMoveIn64(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                       ViBusSize length, ViAUInt64 buf64);
VANTRELVISA_EXPORT ViStatus viMoveIn8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                        ViBusSize length, ViAUInt8 buf8);
VANTRELVISA_EXPORT ViStatus viMoveIn16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                         ViBusSize length, ViAUInt16 buf16);
VANTRELVISA_EXPORT ViStatus viMoveIn32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                         ViBusSize length, ViAUInt32 buf32);
VANTRELVISA_EXPORT ViStatus viMoveIn64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                         ViBusSize length, ViAUInt64 buf64);
VANTRELVISA_EXPORT ViStatus viMoveOut8(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                       ViBusSize length, ViAUInt8 buf8);
VANTRELVISA_EXPORT ViStatus viMoveOut16(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                        ViBusSize length, ViAUInt16 buf16);
VANTRELVISA_EXPORT ViStatus viMoveOut32(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                        ViBusSize length, ViAUInt32 buf32);
VANTRELVISA_EXPORT ViStatus viMoveOut64(ViSession vi, ViUInt16 space, ViBusAddress offset,
                                        ViBusSize length, ViAUInt64 buf64);
VANTRELVISA_EXPORT ViStatus viMoveOut8Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                         ViBusSize length, ViAUInt8 buf8);
VANTRELVISA_EXPORT ViStatus viMoveOut16Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                          ViBusSize length, ViAUInt16 buf16);
VANTRELVISA_EXPORT ViStatus viMoveOut32Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                          ViBusSize length, ViAUInt32 buf32);
VANTRELVISA_EXPORT ViStatus viMoveOut64Ex(ViSession vi, ViUInt16 space, ViBusAddress64 offset,
                                          ViBusSize length, ViAUInt64 buf64);
/* viMove gives the source and destination their own space and width, and the Async forms end with
   a job id the way viReadAsync does. */
VANTRELVISA_EXPORT ViStatus viMove(ViSession vi, ViUInt16 srcSpace, ViBusAddress srcOffset,
                                   ViUInt16 srcWidth, ViUInt16 destSpace, ViBusAddress destOffset,
                                   ViUInt16 destWidth, ViBusSize srcLength);
VANTRELVISA_EXPORT ViStatus viMoveEx(ViSession vi, ViUInt16 srcSpace, ViBusAddress64 srcOffset,
                                     ViUInt16 srcWidth, ViUInt16 destSpace,
                                     ViBusAddress64 destOffset, ViUInt16 destWidth,
                                     ViBusSize srcLength);
VANTRELVISA_EXPORT ViStatus viMoveAsync(ViSession vi, ViUInt16 srcSpace, ViBusAddress srcOffset,
                                        ViUInt16 srcWidth, ViUInt16 destSpace,
                                        ViBusAddress destOffset, ViUInt16 destWidth,
                                        ViBusSize srcLength, ViPJobId jobId);
VANTRELVISA_EXPORT ViStatus viMoveAsyncEx(ViSession vi, ViUInt16 srcSpace, ViBusAddress64 srcOffset,
                                          ViUInt16 srcWidth, ViUInt16 destSpace,
                                          ViBusAddress64 destOffset, ViUInt16 destWidth,
                                          ViBusSize srcLength, ViPJobId jobId);
/* viMapAddress stores through address the pointer that viPeek* and viPoke* then take, and
   viUnmapAddress undoes the mapping. */
VANTRELVISA_EXPORT ViStatus viMapAddress(ViSession vi, ViUInt16 mapSpace, ViBusAddress mapOffset,
                                         ViBusSize mapSize, ViBoolean access, ViAddr suggested,
                                         ViPAddr address);
VANTRELVISA_EXPORT ViStatus viMapAddressEx(ViSession vi, ViUInt16 mapSpace,
                                           ViBusAddress64 mapOffset, ViBusSize mapSize,
                                           ViBoolean access, ViAddr suggested, ViPAddr address);
VANTRELVISA_EXPORT ViStatus viUnmapAddress(ViSession vi);
VANTRELVISA_EXPORT void viPeek8(ViSession vi, ViAddr address, ViPUInt8 val8);
VANTRELVISA_EXPORT void viPeek16(ViSession vi, ViAddr address, ViPUInt16 val16);
VANTRELVISA_EXPORT void viPeek32(ViSession vi, ViAddr address, ViPUInt32 val32);
VANTRELVISA_EXPORT void viPeek64(ViSession vi, ViAddr address, ViPUInt64 val64);
VANTRELVISA_EXPORT void viPoke8(ViSession vi, ViAddr address, ViUInt8 val8);
VANTRELVISA_EXPORT void viPoke16(ViSession vi, ViAddr address, ViUInt16 val16);
VANTRELVISA_EXPORT void viPoke32(ViSession vi, ViAddr address, ViUInt32 val32);
VANTRELVISA_EXPORT void viPoke64(ViSession vi, ViAddr address, ViUInt64 val64);
/* viMemAlloc stores an offset through offset, and viMemFree takes that offset back; the Ex pair
   uses 64-bit offsets on every build. */
VANTRELVISA_EXPORT ViStatus viMemAlloc(ViSession vi, ViBusSize size, ViPBusAddress offset);
VANTRELVISA_EXPORT ViStatus viMemAllocEx(ViSession vi, ViBusSize size, ViPBusAddress64 offset);
VANTRELVISA_EXPORT ViStatus viMemFree(ViSession vi, ViBusAddress offset);
VANTRELVISA_EXPORT ViStatus viMemFreeEx(ViSession vi, ViBusAddress64 offset);

#ifdef __cplusplus
}
#endif

#endif
