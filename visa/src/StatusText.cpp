/*
 * Maps VISA status codes to their symbolic names and their description texts, using one constant
 * table that is searched in order. Three lookups share findStatus. statusDescription and
 * statusName return pointers into the table, or null for a code that is not listed. describeStatus
 * always builds a string: for a listed code it joins the name and the text, otherwise it formats
 * the number in hex and decimal, and it sets a flag saying which case applied. Every string comes
 * from a literal, so returned pointers stay valid for the life of the program.
 */
#include "StatusText.h"

#include <cstdio>

namespace vantrelvisa {
namespace {

// One row of the table: a status code, the spelling of its constant, and the sentence shown to
// users.
struct StatusEntry {
    // The value is compared with == against the caller's code, so each row must hold a distinct
    // code for the lookup to be unambiguous.
    ViStatus status;
    // The constant's name as it would be written in source, for example "VI_ERROR_TMO".
    // describeStatus puts it before the text.
    const char* name;
    // A full sentence ending in a period. describeStatus appends it after ": ", so it should not
    // repeat the name.
    const char* text;
};

// Descriptions worded after the customary VISA texts.
constexpr StatusEntry kStatuses[] = {
    {VI_SUCCESS, "VI_SUCCESS", "Operation completed successfully."},
    {VI_SUCCESS_EVENT_EN, "VI_SUCCESS_EVENT_EN",
     "Specified event is already enabled for at least one of the specified mechanisms."},
    {VI_SUCCESS_EVENT_DIS, "VI_SUCCESS_EVENT_DIS",
     "Specified event is already disabled for at least one of the specified mechanisms."},
    {VI_SUCCESS_QUEUE_EMPTY, "VI_SUCCESS_QUEUE_EMPTY",
     "Operation completed successfully, but queue was already empty."},
    {VI_SUCCESS_TERM_CHAR, "VI_SUCCESS_TERM_CHAR", "The specified termination character was read."},
    {VI_SUCCESS_MAX_CNT, "VI_SUCCESS_MAX_CNT",
     "The number of bytes read is equal to the input count."},
    {VI_SUCCESS_DEV_NPRESENT, "VI_SUCCESS_DEV_NPRESENT",
     "Session opened successfully, but the device at the specified address is not responding."},
    {VI_SUCCESS_QUEUE_NEMPTY, "VI_SUCCESS_QUEUE_NEMPTY",
     "Wait terminated successfully on receipt of an event notification. There is at least one "
     "more event of the requested type(s) available for this session."},
    {VI_SUCCESS_NCHAIN, "VI_SUCCESS_NCHAIN",
     "Event handled successfully. Do not invoke any other handlers on this session for this "
     "event."},
    {VI_SUCCESS_NESTED_SHARED, "VI_SUCCESS_NESTED_SHARED",
     "Operation completed successfully, and this session has nested shared locks."},
    {VI_SUCCESS_NESTED_EXCLUSIVE, "VI_SUCCESS_NESTED_EXCLUSIVE",
     "Operation completed successfully, and this session has nested exclusive locks."},
    {VI_SUCCESS_SYNC, "VI_SUCCESS_SYNC",
     "Asynchronous operation request was actually performed synchronously."},
    {VI_WARN_QUEUE_OVERFLOW, "VI_WARN_QUEUE_OVERFLOW",
     "The event returned is valid. One or more events that occurred have not been raised "
     "because there was no room available on the queue at the time of their occurrence."},
    {VI_WARN_CONFIG_NLOADED, "VI_WARN_CONFIG_NLOADED",
     "The specified configuration either does not exist or could not be loaded; "
     "VISA-specified defaults will be used."},
    {VI_WARN_NULL_OBJECT, "VI_WARN_NULL_OBJECT",
     "The specified object reference is uninitialized."},
    {VI_WARN_NSUP_ATTR_STATE, "VI_WARN_NSUP_ATTR_STATE",
     "Although the specified attribute state is valid, it is not supported by this "
     "implementation."},
    {VI_WARN_UNKNOWN_STATUS, "VI_WARN_UNKNOWN_STATUS",
     "The status code passed to the operation could not be interpreted."},
    {VI_WARN_NSUP_BUF, "VI_WARN_NSUP_BUF", "The specified buffer is not supported."},
    {VI_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR", "Unknown system error (miscellaneous error)."},
    {VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT",
     "The given session or object reference is invalid."},
    {VI_ERROR_RSRC_LOCKED, "VI_ERROR_RSRC_LOCKED",
     "Specified type of lock cannot be obtained or specified operation cannot be performed, "
     "because the resource is locked."},
    {VI_ERROR_INV_EXPR, "VI_ERROR_INV_EXPR", "Invalid expression specified for search."},
    {VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND",
     "Insufficient location information or the device or resource is not present in the "
     "system."},
    {VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME",
     "Invalid resource reference specified. "
     "Parsing error."},
    {VI_ERROR_INV_ACC_MODE, "VI_ERROR_INV_ACC_MODE", "Invalid access mode."},
    {VI_ERROR_TMO, "VI_ERROR_TMO", "Timeout expired before operation completed."},
    {VI_ERROR_CLOSING_FAILED, "VI_ERROR_CLOSING_FAILED",
     "Unable to deallocate the previously allocated data structures corresponding to this "
     "session or object reference."},
    {VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR",
     "The specified attribute is not defined or supported by the referenced session, event, "
     "or find list."},
    {VI_ERROR_NSUP_ATTR_STATE, "VI_ERROR_NSUP_ATTR_STATE",
     "The specified state of the attribute is not valid, or is not supported as defined by "
     "the session, event, or find list."},
    {VI_ERROR_ATTR_READONLY, "VI_ERROR_ATTR_READONLY", "The specified attribute is Read Only."},
    {VI_ERROR_INV_DEGREE, "VI_ERROR_INV_DEGREE", "Specified degree is invalid."},
    {VI_ERROR_INV_JOB_ID, "VI_ERROR_INV_JOB_ID", "Specified job identifier is invalid."},
    {VI_ERROR_INV_LOCK_TYPE, "VI_ERROR_INV_LOCK_TYPE",
     "The specified type of lock is not supported by this resource."},
    {VI_ERROR_INV_ACCESS_KEY, "VI_ERROR_INV_ACCESS_KEY",
     "The access key to the resource associated with this session is invalid."},
    {VI_ERROR_INV_EVENT, "VI_ERROR_INV_EVENT",
     "Specified event type is not supported by the resource."},
    {VI_ERROR_INV_MECH, "VI_ERROR_INV_MECH", "Invalid mechanism specified."},
    {VI_ERROR_HNDLR_NINSTALLED, "VI_ERROR_HNDLR_NINSTALLED",
     "A handler was not installed for the specified event."},
    {VI_ERROR_INV_HNDLR_REF, "VI_ERROR_INV_HNDLR_REF",
     "The given handler reference is either invalid or was not installed."},
    {VI_ERROR_INV_CONTEXT, "VI_ERROR_INV_CONTEXT", "Specified event context is invalid."},
    {VI_ERROR_QUEUE_OVERFLOW, "VI_ERROR_QUEUE_OVERFLOW",
     "The event queue for the specified type has overflowed (usually due to previous events "
     "not having been closed)."},
    {VI_ERROR_NENABLED, "VI_ERROR_NENABLED",
     "The session must be enabled for events of the specified type in order to receive them."},
    {VI_ERROR_ABORT, "VI_ERROR_ABORT", "User abort occurred during transfer."},
    {VI_ERROR_OUTP_PROT_VIOL, "VI_ERROR_OUTP_PROT_VIOL",
     "Device reported an output protocol error during transfer."},
    {VI_ERROR_INP_PROT_VIOL, "VI_ERROR_INP_PROT_VIOL",
     "Device reported an input protocol error during transfer."},
    {VI_ERROR_INV_SETUP, "VI_ERROR_INV_SETUP",
     "Unable to start operation because setup is invalid (due to attributes being set to an "
     "inconsistent state)."},
    {VI_ERROR_ALLOC, "VI_ERROR_ALLOC",
     "Insufficient system resources to perform necessary memory allocation."},
    {VI_ERROR_INV_MASK, "VI_ERROR_INV_MASK", "Invalid buffer mask specified."},
    {VI_ERROR_IO, "VI_ERROR_IO", "Could not perform operation because of I/O error."},
    {VI_ERROR_INV_FMT, "VI_ERROR_INV_FMT", "A format specifier in the format string is invalid."},
    {VI_ERROR_NSUP_FMT, "VI_ERROR_NSUP_FMT",
     "A format specifier in the format string is not supported."},
    {VI_ERROR_NLISTENERS, "VI_ERROR_NLISTENERS",
     "No Listeners condition is detected (both NRFD and NDAC are deasserted)."},
    {VI_ERROR_NCIC, "VI_ERROR_NCIC",
     "The interface associated with this session is not currently the controller in charge."},
    {VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER",
     "The given session or object reference does not support this operation."},
    {VI_ERROR_RSRC_BUSY, "VI_ERROR_RSRC_BUSY",
     "The resource is valid, but VISA cannot currently access it."},
    {VI_ERROR_INV_PARAMETER, "VI_ERROR_INV_PARAMETER",
     "The value of some parameter (which parameter is not known) is invalid."},
    {VI_ERROR_INV_PROT, "VI_ERROR_INV_PROT", "The protocol specified is invalid."},
    {VI_ERROR_NIMPL_OPER, "VI_ERROR_NIMPL_OPER", "The given operation is not implemented."},
    {VI_ERROR_INV_LENGTH, "VI_ERROR_INV_LENGTH", "Invalid length specified."},
    {VI_ERROR_INV_MODE, "VI_ERROR_INV_MODE",
     "The value specified by the mode parameter is invalid."},
    {VI_ERROR_SESN_NLOCKED, "VI_ERROR_SESN_NLOCKED",
     "The current session did not have any lock on the resource."},
    {VI_ERROR_LIBRARY_NFOUND, "VI_ERROR_LIBRARY_NFOUND",
     "A code library required by VISA could not be located or loaded."},
    {VI_ERROR_INTF_NUM_NCONFIG, "VI_ERROR_INTF_NUM_NCONFIG",
     "The interface type is valid but the specified interface number is not configured."},
    {VI_ERROR_CONN_LOST, "VI_ERROR_CONN_LOST",
     "The connection for the given session has been lost."},
};

// A linear scan over the roughly sixty rows, which is cheap enough for error reporting. On
// duplicate codes the first row wins; an unlisted code gives null.
const StatusEntry* findStatus(ViStatus status) {
    for (const auto& entry : kStatuses)
        if (entry.status == status) return &entry;
    // Null is the only sign of an unlisted code. Each public function below turns it into its own
    // result.
    return nullptr;
}

}  // namespace

// Returns a pointer to static text that the caller must not free, or null when the code is
// unlisted.
const char* statusDescription(ViStatus status) {
    const StatusEntry* entry = findStatus(status);
    // Callers must test for null before printing: unlike describeStatus, this gives no fallback
    // text.
    return entry ? entry->text : nullptr;
}

// Same lookup as statusDescription, but returns the constant's name, for example "VI_ERROR_TMO",
// or null.
const char* statusName(ViStatus status) {
    const StatusEntry* entry = findStatus(status);
    return entry ? entry->name : nullptr;
}

// `known` is always set, so a caller can tell a listed code from the numeric fallback without
// parsing the returned string.
std::string describeStatus(ViStatus status, bool& known) {
    const StatusEntry* entry = findStatus(status);
    known = entry != nullptr;
    // For a listed code the result is name, colon, text, for example "VI_ERROR_TMO: Timeout
    // expired before operation completed."
    if (entry) return std::string(entry->name) + ": " + entry->text;
    // The longest fallback is 22 fixed characters, 8 hex digits, " (", at most 11 characters for a
    // 32-bit decimal value and ")." plus the terminator. That is well under 96, so snprintf never
    // truncates.
    char text[96];
    // The cast to unsigned shows a negative code in two's complement. If -1 were unlisted, it
    // would read "Unknown status code 0xFFFFFFFF (-1)."
    std::snprintf(text, sizeof text, "Unknown status code 0x%08X (%ld).",
                  static_cast<unsigned>(status), static_cast<long>(status));
    // The char array is copied into the returned std::string, so the stack buffer does not outlive
    // the call.
    return text;
}

}  // namespace vantrelvisa
